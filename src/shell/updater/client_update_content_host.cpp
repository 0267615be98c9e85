/*
 * Carries out what the content states ask of their host by forwarding each request to the part of
 * the client that owns it. Questions about the updater go through the functions in UpdaterLink,
 * launch view updates through a handle, and the rest to static or shared services. The object
 * keeps no state of its own beyond the link and the handle. Where the view, the package or its
 * updater may be absent, the call does nothing or returns an empty result instead of failing.
 */
#include "shell/updater/client_update_content_host.h"

#include <utility>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/player_prefs.h"
#include "platform/localization/localization.h"
#include "shell/main/asset_package_wrapper.h"
#include "shell/main/client.h"
#include "shell/ui/ui_launch.h"
#include "shell/ui/ui_msg_box.h"

namespace Tarsk {

// Every function in the link must be set: the methods below call them unchecked, and calling an
// empty std::function throws std::bad_function_call.
ClientUpdateContentHost::ClientUpdateContentHost(UpdaterLink updater, Engine::Handle<UiLaunch> ui_launch)
    : updater_(std::move(updater)), ui_launch_(std::move(ui_launch)) {}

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

// Fills a new map and then moves it over the client's, so the earlier content is replaced as a
// whole and entries missing from files do not linger. files is taken by value, which lets keys and
// bytes be moved out of it.
void ClientUpdateContentHost::SetMapCfg(CfgFiles files) {
  CfgMap map;
  for (auto& [key, bytes] : files) map.Set(std::move(key), std::move(bytes));
  Client::MapCfg() = std::move(map);
}

Platform::Task<> ClientUpdateContentHost::LoadDll() { return Client::LoadDll(); }

// Not a coroutine itself: it hands on the task from AssetPackageWrapper, so completion and errors
// reach the caller through that task.
Platform::Task<> ClientUpdateContentHost::InitAssetPackage(const std::string& data_version,
                                                          const std::string& data_update_url) {
  return AssetPackageWrapper::Init(data_version, data_update_url);
}

// Gives an empty string while there is no package, so callers cannot tell that from a package
// whose version is empty.
std::string ClientUpdateContentHost::GetPackageVersion() {
  auto package = AssetPackageWrapper::AssetsPackage();
  return package ? package->GetPackageVersion() : std::string();
}

// Returns null while there is no package updater; callers must check before using the downloader.
std::unique_ptr<Platform::ResourceDownloader> ClientUpdateContentHost::CreateResourceDownloader() {
  auto updater = AssetPackageWrapper::PackageUpdater();
  return updater ? updater->CreateResourceDownloader(3, 3, 120) : nullptr;
}

std::string ClientUpdateContentHost::GetManifestUpdateError() { return AssetPackageWrapper::ManifestUpdateError(); }

Platform::Task<Platform::HttpResponse> ClientUpdateContentHost::HttpGet(const std::string& url) {
  Engine::Debug::Log(url);
  return Platform::HttpClient::Shared().Get(url);
}

std::string ClientUpdateContentHost::Translate(const std::string& term) {
  return Platform::LocalizationManager::Translate(term);
}

// The handle is asked again on each call, because the view may go away while an update runs. The
// text is then dropped, and the two methods below treat their updates the same way.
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
  ShowLaunchMsgBox(text, std::move(on_ok), std::move(on_cancel));
}
void ClientUpdateContentHost::HideMsgBox() { HideLaunchMsgBox(); }

// Folds the engine's platforms into the few cases the content states tell apart. The three editors
// and the Linux player count as Desktop; a platform not listed falls to Other, so a new one needs
// its own case here to be treated differently.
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
// Names the engine's own platform value, without the folding of GetPlatform: two platforms that
// are both Desktop there are still passed on separately here.
std::string ClientUpdateContentHost::GetPlatformName() {
  return Engine::RuntimePlatformName(Engine::Application::Platform());
}
void ClientUpdateContentHost::OpenURL(const std::string& url) { Engine::Application::OpenURL(url); }
void ClientUpdateContentHost::Quit() { Engine::Application::Quit(); }
void ClientUpdateContentHost::SetPreference(const std::string& key, const std::string& value) {
  Engine::PlayerPrefs::SetString(key, value);
}

}  // namespace Tarsk
