// Client's logic-module operations: LoadDll, LoadAot and ScriptDelayCreate (the loading itself is
// LogicLoader's).
#include "shell/main/asset_package_wrapper.h"
#include "shell/main/client.h"
#include "shell/main/logic_loader.h"

namespace Tarsk {
namespace {

// Loads from the asset package in the host's slot; fails when there is none.
Platform::Task<std::shared_ptr<const Platform::AssetData>> LoadFromPackage(std::string location) {
  auto package = AssetPackageWrapper::AssetsPackage();
  if (!package)
    return Platform::Task<std::shared_ptr<const Platform::AssetData>>::FromException(
        std::make_exception_ptr(Platform::AssetLoadError("no asset package to load " + location + " from")));
  return package->LoadAssetAsync(std::move(location));
}

}  // namespace

Platform::Task<> Client::LoadDll() {
  auto cfg = ClientCfg4Runtime();
  if (!cfg) throw std::logic_error("LoadDll before the runtime configuration is loaded");
  LoadDllContext ctx;
  ctx.Mode = cfg->RuntimeMode;
  ctx.Load = &LoadFromPackage;
  ctx.PublicKeyHex = cfg->GetModulePublicKey();
  ctx.EntryClassName = cfg->EntryClassName.value_or("");
  ctx.CreateParams = LogicLoader::BuildCreateParams(GatewayUrl(), *cfg, ClientCfg4User().get());
  ctx.SetAssemblesWrapper = &Client::SetAssemblesWrapper;
  co_await LogicLoader::LoadDll(std::move(ctx));
}

Platform::Task<> Client::LoadAot() { return LogicLoader::LoadAot(&LoadFromPackage); }

void Client::ScriptDelayCreate() {
  auto w = AssemblesWrapper();
  if (!w) return;
  // Started, not awaited; the wrapper is held until its "Create" completes.
  Platform::Task<> task = w->OnDelayCreate();
  task.OnCompleted([w] {});
  Platform::Spawn(task);
}

}  // namespace Tarsk
