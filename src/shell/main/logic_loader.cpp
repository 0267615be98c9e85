/*
 * Obtains the logic module and starts it. LoadDll picks the path by runtime mode: hot update takes
 * the module from the asset package and then loads the metadata images, while mode None takes the
 * linked module. Both paths end in LoadAssembles, which publishes a new wrapper and runs its
 * "Create". Each step is awaited before the next, so an exception in one leaves the later ones
 * undone and fails the whole task.
 */
#include "shell/main/logic_loader.h"

#include <boost/json.hpp>

#include <stdexcept>
#include <vector>

#include "engine/log.h"
#include "platform/module/module_loader.h"

namespace Tarsk {
namespace {

// A missing asset becomes an empty span, which is how an absent signature reaches the module
// loader.
std::span<const std::uint8_t> BytesOf(const std::shared_ptr<const Platform::AssetData>& a) {
  if (!a) return {};
  return a->Bytes;
}

}  // namespace

Platform::Task<Platform::Module> LogicLoader::LoadHotUpdateModule(AssetLoader load, std::string public_key_hex) {
  // Both assets are requested before either is awaited, so the second request does not wait for
  // the first to finish.
  Platform::Task<std::shared_ptr<const Platform::AssetData>> dll = load(kScriptDllLocation);
  Platform::Task<std::shared_ptr<const Platform::AssetData>> pdb = load(kScriptPdbLocation);
  std::shared_ptr<const Platform::AssetData> image, signature;
  // Holds the first reason for failure; while it is empty the load goes on. The failures gathered
  // here share the one log line and throw at the end.
  std::string refused;
  try {
    image = co_await dll;
    co_await pdb;  // symbols are not used by native modules, but belong to the package
  } catch (const std::exception& e) {
    refused = std::string("logic module not loaded: ") + e.what();
  }
  // Tested after the image has loaded, so a missing file is reported as such even when the key is
  // missing too.
  if (refused.empty() && public_key_hex.empty()) {
    refused = std::string("logic module refused: no ModulePublicKey is set, so no module is trusted. Set ") +
              "\"ModulePublicKey\" in ClientCfg4Runtime to the 64 hex digits of your Ed25519 public key "
              "(tools/pack/make_key.sh makes a pair; tarsk_pack --key signs the module with its private half)";
  }
  if (refused.empty()) {
    try {
      signature = co_await load(kScriptSigLocation);
    } catch (const Platform::AssetLoadError&) {
      // No signature asset: the module counts as unsigned below.
    }
    try {
      co_return Platform::LoadModuleFromMemory(BytesOf(image), BytesOf(signature), public_key_hex);
    } catch (const Platform::ModuleLoadError& e) {
      refused = std::string("logic module refused: ") + e.what();
    }
  }
  // The reason is reported once, by whoever ends up with the failure.
  Engine::Debug::LogError("Assembly==null");
  throw Platform::ModuleLoadError(refused);
}

Platform::Task<> LogicLoader::LoadAot(AssetLoader load) {
  std::shared_ptr<const Platform::AssetData> list = co_await load(kAotListLocation);
  std::vector<std::string> names;
  boost::system::error_code ec;
  // A null asset is parsed as empty text, which is not valid JSON and so ends in the same error as
  // a malformed list.
  boost::json::value v = boost::json::parse(list ? list->Text() : std::string_view{}, ec);
  if (ec || !v.is_array()) throw std::runtime_error(std::string(kAotListLocation) + " is not a JSON array of names");
  for (const auto& n : v.as_array()) {
    if (!n.is_string()) throw std::runtime_error(std::string(kAotListLocation) + " is not a JSON array of names");
    names.emplace_back(n.as_string().c_str(), n.as_string().size());
  }
  std::vector<Platform::Task<std::shared_ptr<const Platform::AssetData>>> loads;
  loads.reserve(names.size());
  // A listed "System.dll" is requested as "Assets/Arts/Aot/System.dll.bytes".
  for (const auto& name : names) loads.push_back(load(kAotFolder + name + ".bytes"));
  for (auto& l : loads) co_await l;
}

Platform::Task<> LogicLoader::LoadDll(LoadDllContext ctx) {
  if (ctx.Mode == RuntimeMode::HotUpdate) {
    if (!ctx.Load) throw std::logic_error("LoadDll: no asset package to load the logic module from");
    // ctx.Load is passed as a copy because LoadAot needs it again; ctx is moved from only in the
    // last step.
    Platform::Module module = co_await LoadHotUpdateModule(ctx.Load, ctx.PublicKeyHex);
    co_await LoadAot(ctx.Load);
    co_await LoadAssembles(std::move(ctx), std::move(module));
  } else if (ctx.Mode == RuntimeMode::None) {
    Platform::Module module = FindLinkedScript();
    co_await LoadAssembles(std::move(ctx), std::move(module));
  }
}

Platform::Task<> LogicLoader::LoadAssembles(LoadDllContext ctx, Platform::Module module) {
  auto wrapper = std::make_shared<AssemblesWrapper>();
  // Stored before "Create" is awaited because "Create" may need frame updates to finish, and the
  // owner can deliver those only through the wrapper. If "Create" fails, the wrapper stays stored.
  if (ctx.SetAssemblesWrapper) ctx.SetAssemblesWrapper(wrapper);
  co_await wrapper->Create(false, std::move(module), std::move(ctx.EntryClassName), std::move(ctx.CreateParams));
}

Platform::Module LogicLoader::FindLinkedScript() {
  Platform::Module m = Platform::LinkedModules::Find(kLinkedScriptName);
  Engine::Debug::Log("ass_entry=" + (m ? m.FullName() : std::string()));
  return m;
}

CreateParamMap LogicLoader::BuildCreateParams(const std::optional<std::string>& gateway_url,
                                             const ClientCfg4Runtime& runtime, const ClientCfg4User* user) {
  CreateParamMap p;
  auto put = [&p](std::string key, std::optional<std::string> value) { p.emplace_back(std::move(key), std::move(value)); };
  put("platform", "Android");
  put("is_editor", "False");
  put("gatewayuri", gateway_url);
  put("test_mode", TestModeName(user ? user->TestMode : TestMode::None));
  // Without a user record the text is empty but present; with a record that has no text, the
  // parameter is listed without a value.
  put("testmode1_params", user ? user->TestMode1Params : std::optional<std::string>(""));
  put("testmode2_params", user ? user->TestMode2Params : std::optional<std::string>(""));
  // A user record decides alone: if its CurrentEnv is unset, the runtime one is not consulted and
  // use_ssl is "False".
  const std::optional<std::string>& env = user ? user->CurrentEnv : runtime.CurrentEnv;
  put("use_ssl", env && runtime.GetUseSsl(*env) ? "True" : "False");
  return p;
}

}  // namespace Tarsk
