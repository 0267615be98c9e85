#include "shell/updater/client_update_content_host.h"

#include <utility>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/player_prefs.h"
#include "platform/assets/remote_update.h"
#include "platform/localization/localization.h"
#include "shell/main/asset_package_wrapper.h"
#include "shell/main/client.h"
#include "shell/main/logic_loader.h"
#include "shell/ui/ui_launch.h"
#include "shell/ui/ui_mgr.h"
#include "shell/ui/ui_msg_box.h"

namespace Tarsk {

namespace {

// Both download addresses of one package version.
class RemoteServices : public Platform::IRemoteServices {
 public:
  RemoteServices(std::string default_url, std::string fallback_url)
      : DefalutUrl(std::move(default_url)), FallbackUrl(std::move(fallback_url)) {}
  std::string GetRemoteMainURL(const std::string& file_name) const override { return DefalutUrl + "/" + file_name; }
  std::string GetRemoteFallbackURL(const std::string& file_name) const override { return FallbackUrl + "/" + file_name; }

  const std::string DefalutUrl;
  const std::string FallbackUrl;
};

class BuildinQueryServices : public Platform::IBuildinQueryServices {
 public:
  explicit BuildinQueryServices(std::weak_ptr<Platform::AssetPackage> package) : package_(std::move(package)) {}
  bool Query(const std::string& package_name, const std::string& file_name, const std::string&) const override {
    auto p = package_.lock();
    return p && p->PackageName() == package_name && p->HasBuildinFile(file_name);
  }

 private:
  std::weak_ptr<Platform::AssetPackage> package_;
};

// The package updater of the last host-mode initialisation, with the package it works on.
struct PackageUpdaterSlot {
  std::shared_ptr<Platform::AssetPackage> package;
  std::unique_ptr<Platform::PackageUpdater> updater;
};
PackageUpdaterSlot& Slot() {
  static PackageUpdaterSlot slot;
  return slot;
}

}  // namespace

ClientUpdateContentHost::ClientUpdateContentHost(UpdaterLink updater, Engine::Handle<UiLaunch> ui_launch)
    : updater_(std::move(updater)), ui_launch_(std::move(ui_launch)) {}

void ClientUpdateContentHost::ResetAssetPackageUpdater() { Slot() = PackageUpdaterSlot{}; }

UpdaterMode ClientUpdateContentHost::GetUpdaterMode() { return updater_.GetUpdaterMode(); }
std::optional<std::string> ClientUpdateContentHost::TryGetCfgCenter(const std::string& key) {
  return updater_.TryGetCfgCenter(key);
}
std::string ClientUpdateContentHost::GetRemoteBundleVersion(const std::string& download_content,
                                                            const std::string& current_version) {
  return updater_.GetRemoteBundleVersion(download_content, current_version);
}
std::string ClientUpdateContentHost::DownloadSizeToStr(std::int64_t size) { return updater_.DownloadSizeToStr(size); }
void ClientUpdateContentHost::RemoveUpdater() { updater_.RemoveUpdater(); }

std::string ClientUpdateContentHost::GetPlatformAndChannel() { return Client::GetPlatformAndChannel(); }
std::optional<std::string> ClientUpdateContentHost::GetBundleVersion() { return Client::GetBundleVersion(); }

void ClientUpdateContentHost::SetMapCfg(CfgFiles files) {
  CfgMap map;
  for (auto& [key, bytes] : files) map.Set(std::move(key), std::move(bytes));
  Client::MapCfg() = std::move(map);
}

Platform::Task<> ClientUpdateContentHost::LoadDll() {
  auto runtime = Client::ClientCfg4Runtime();
  if (!runtime) throw std::logic_error("LoadDll: ClientCfg4Runtime is not loaded");
  LoadDllContext ctx;
  ctx.Mode = runtime->RuntimeMode;
  ctx.Load = [](std::string location) -> Platform::Task<std::shared_ptr<const Platform::AssetData>> {
    auto package = AssetPackageWrapper::AssetsPackage();
    if (!package) throw Platform::AssetLoadError("no asset package for " + location);
    return package->LoadAssetAsync(std::move(location));
  };
  ctx.PublicKeyHex = runtime->GetModulePublicKey();
  ctx.EntryClassName = runtime->EntryClassName.value_or("");
  ctx.CreateParams = LogicLoader::BuildCreateParams(Client::GatewayUrl(), *runtime, Client::ClientCfg4User().get());
  ctx.SetAssemblesWrapper = [](std::shared_ptr<AssemblesWrapper> wrapper) { Client::SetAssemblesWrapper(std::move(wrapper)); };
  return LogicLoader::LoadDll(std::move(ctx));
}

Platform::Task<> ClientUpdateContentHost::InitAssetPackage(const std::string& data_version,
                                                          const std::string& data_update_url) {
  ResetAssetPackageUpdater();
  auto package = std::make_shared<Platform::AssetPackage>(std::string(AssetPackageWrapper::PackageName),
                                                          Engine::Application::DataPath(), Client::GetPersistentPath());
  AssetPackageWrapper::AssetsPackage() = package;

  auto runtime = Client::ClientCfg4Runtime();
  const UpdaterMode mode = runtime ? runtime->UpdaterMode : UpdaterMode::None;
  if ((mode == UpdaterMode::OfflinePlayMode || mode == UpdaterMode::HostPlayMode) && data_version.empty()) {
    Engine::Debug::Log("DataVersion为空，自动转为OfflinePlayMode");
  }
  const bool host = mode == UpdaterMode::HostPlayMode && !data_version.empty();
  Engine::Debug::Log(std::string("AssetPackage InitializeParameters Type=") + (host ? "HostPlayMode" : "OfflinePlayMode"));
  try {
    if (host) {
      Platform::PackageUpdater::Recover(*package);
      package->InitializeInstalled();
    } else {
      package->InitializeOffline();
    }
    Engine::Debug::Log("资源包初始化成功！");
  } catch (const std::exception& e) {
    Engine::Debug::LogError(std::string("资源包初始化失败：") + e.what());
  }
  if (!host) co_return;

  const std::string base = data_update_url + "/" + std::string(AssetPackageWrapper::PackageName) + "/" + data_version;
  auto updater = std::make_unique<Platform::PackageUpdater>(*package, std::make_shared<RemoteServices>(base, base),
                                                            std::make_shared<BuildinQueryServices>(package));
  Platform::PackageUpdater* raw = updater.get();
  Slot() = PackageUpdaterSlot{package, std::move(updater)};
  std::exception_ptr failure;
  try {
    co_await raw->UpdatePackageManifestAsync(data_version, 60);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The installed content stays in use; nothing will be downloaded.
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      Engine::Debug::LogWarning(std::string("PackageManifest ") + data_version + ": " + e.what());
    } catch (...) {
    }
  }
}

std::string ClientUpdateContentHost::GetPackageVersion() {
  auto package = AssetPackageWrapper::AssetsPackage();
  return package ? package->GetPackageVersion() : std::string();
}

std::unique_ptr<Platform::ResourceDownloader> ClientUpdateContentHost::CreateResourceDownloader() {
  auto& slot = Slot();
  if (!slot.updater || slot.package != AssetPackageWrapper::AssetsPackage()) return nullptr;
  return slot.updater->CreateResourceDownloader(3, 3, 120);
}

Platform::Task<Platform::HttpResponse> ClientUpdateContentHost::HttpGet(const std::string& url) {
  Engine::Debug::Log(url);
  return Platform::HttpClient::Shared().Get(url);
}

std::string ClientUpdateContentHost::Translate(const std::string& term) {
  return Platform::LocalizationManager::Translate(term);
}

void ClientUpdateContentHost::LaunchUpdateDesc(const std::string& desc) {
  if (UiLaunch* v = ui_launch_.Get()) v->UpdateDesc(desc);
}
void ClientUpdateContentHost::LaunchUpdateProgress(int value, int max) {
  if (UiLaunch* v = ui_launch_.Get()) v->UpdateLoadingProgress(value, max);
}
void ClientUpdateContentHost::LaunchRefreshVersionInfo() {
  if (UiLaunch* v = ui_launch_.Get()) v->RefreshVersionInfo();
}

void ClientUpdateContentHost::ShowMsgBox(const std::string& text, std::function<void()> on_ok,
                                         std::function<void()> on_cancel) {
  UiMsgBox* box = UiMgr::GetOrCreateUi<UiMsgBox>();
  if (!box) {
    Engine::Debug::LogError("UiMsgBox is missing: " + text);
    return;
  }
  box->Show(text, std::move(on_ok), std::move(on_cancel));
}
void ClientUpdateContentHost::HideMsgBox() { UiMgr::DestroyUi<UiMsgBox>(); }

ContentPlatform ClientUpdateContentHost::GetPlatform() {
  using P = Engine::RuntimePlatform;
  switch (Engine::Application::Platform()) {
    case P::Android:
      return ContentPlatform::Android;
    case P::WebGLPlayer:
      return ContentPlatform::Web;
    case P::OSXEditor:
    case P::WindowsEditor:
    case P::LinuxEditor:
    case P::LinuxPlayer:
      return ContentPlatform::Desktop;
    default:
      return ContentPlatform::Other;
  }
}
std::string ClientUpdateContentHost::GetPlatformName() {
  return Engine::RuntimePlatformName(Engine::Application::Platform());
}
void ClientUpdateContentHost::OpenURL(const std::string& url) { Engine::Application::OpenURL(url); }
void ClientUpdateContentHost::Quit() { Engine::Application::Quit(); }
void ClientUpdateContentHost::SetPreference(const std::string& key, const std::string& value) {
  Engine::PlayerPrefs::SetString(key, value);
}

}  // namespace Tarsk
