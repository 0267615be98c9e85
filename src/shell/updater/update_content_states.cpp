/*
 * Carries the start-up from the application version check through asset and configuration
 * downloads to loading the logic. Enter starts a state's work, message box presses and coroutines
 * finish it by setting IsDone, and Update polls that flag and returns the next state's name, or ""
 * to stay. The two download states also keep active_, which Exit clears, so that work resumed
 * after leaving stops without touching the launch view. Box callbacks hold their state weakly,
 * while a running coroutine holds it strongly through its self parameter.
 */
#include "shell/updater/update_content_states.h"

#include <exception>
#include <utility>

#include "engine/exception_text.h"
#include "engine/log.h"
#include "shell/updater/replace_all.h"

namespace Tarsk {

namespace {

// The retry-or-quit box of a state: the retry runs only while the state is alive.
template <class State>
void OfferRetry(const std::shared_ptr<IUpdateContentHost>& host, const std::string& text,
                const std::shared_ptr<State>& state, void (State::*retry)()) {
  // A strong capture would let the box keep the state alive for as long as it keeps the callback.
  std::weak_ptr<State> weak = state;
  OfferRetryOrQuit(host, text, [weak, retry] {
    if (auto s = weak.lock()) ((*s).*retry)();
  });
}

// The first non-empty of platform-and-channel + "_" + key and key itself, else "".
// A download's final progress stays on the launch view for one update before the next state
// resets it: true (and cleared) the first time it is asked after the download finished.
bool HoldFinalFrame(bool& show_final) { return std::exchange(show_final, false); }

// An empty value counts as missing in both lookups, so an empty channel entry falls through to the
// general key. For the channel "android_x" and the key "CfgVersion" the order is
// "android_x_CfgVersion", then "CfgVersion".
std::string ChannelValue(IUpdateContentHost& host, const std::string& key) {
  if (auto v = host.TryGetCfgCenter(host.GetPlatformAndChannel() + "_" + key); v && !v->empty()) return *v;
  if (auto v = host.TryGetCfgCenter(key); v && !v->empty()) return *v;
  return "";
}

}  // namespace

// ---------------------------------------------------------------- UpdateBundle

UpdateState4UpdateBundle::UpdateState4UpdateBundle(std::shared_ptr<IUpdateContentHost> host) : host_(std::move(host)) {}

void UpdateState4UpdateBundle::Enter() {
  Engine::Debug::Log("UpdateState4UpdateBundle.Enter()");
  IsDone = false;
  AppVersion = host_->GetBundleVersion().value_or("");
  RemoteBundleVersion = host_->GetRemoteBundleVersion("Bundle", AppVersion);
  // No offer and an offer equal to the installed version both finish the state without a question.
  // The test is for inequality, not order, so a lower remote version is offered too.
  if (RemoteBundleVersion.empty() || RemoteBundleVersion == AppVersion) {
    IsDone = true;
    return;
  }
  host_->LaunchUpdateDesc(host_->Translate("Launch.ReadyUpdateBundle"));
  host_->LaunchUpdateProgress(0, 1);
  host_->LaunchRefreshVersionInfo();
  Offer();
}

// Asks about the new version in the way the platform allows. It is also the retry target of both
// error boxes, so it must stay callable repeatedly; it reuses the versions Enter stored and does
// not look them up again.
void UpdateState4UpdateBundle::Offer() {
  const std::string text = "安装包更新\n当前版本：" + AppVersion + "\n待更新版本：" + RemoteBundleVersion;
  std::weak_ptr<UpdateState4UpdateBundle> weak = weak_from_this();
  switch (host_->GetPlatform()) {
    case ContentPlatform::Desktop:
      host_->ShowMsgBox(
          text,
          [weak] {
            if (auto s = weak.lock()) {
              s->host_->LaunchUpdateDesc("正在更新安装包...");
              s->host_->LaunchUpdateProgress(0, 1);
              s->host_->HideMsgBox();
              // Either desktop button ends the state; OK differs only in the text and progress it
              // puts on the launch view.
              s->IsDone = true;
            }
          },
          [weak] {
            if (auto s = weak.lock()) {
              s->host_->HideMsgBox();
              s->IsDone = true;
            }
          });
      return;
    case ContentPlatform::Android:
      host_->ShowMsgBox(
          text,
          [weak] {
            if (auto s = weak.lock()) {
              s->host_->HideMsgBox();
              s->OpenStore();
            }
          },
          [weak] {
            if (auto s = weak.lock()) {
              s->host_->HideMsgBox();
              s->host_->Quit();
            }
          });
      return;
    case ContentPlatform::Web:
    case ContentPlatform::Other:
      break;
  }
  Engine::Debug::LogError("UpdateBundle: no application update on the platform " + host_->GetPlatformName());
  OfferRetry(host_, ReplaceAll(UpdateContentTexts::PlatformUnsupported, "{0}", host_->GetPlatformName()),
                   shared_from_this(), &UpdateState4UpdateBundle::Offer);
}

// Runs after OK on Android. IsDone stays false on both paths: the player either leaves for the
// store as the application quits, or returns to Offer, whose next OK reads the address again.
void UpdateState4UpdateBundle::OpenStore() {
  const std::string key = host_->GetPlatformAndChannel() + "_BundleUrl";
  auto url = host_->TryGetCfgCenter(key);
  if (!url || url->empty()) {
    Engine::Debug::LogError("UpdateBundle: the configuration centre has no " + key);
    OfferRetry(host_, ReplaceAll(UpdateContentTexts::NoBundleUrl, "{0}", key), shared_from_this(),
               &UpdateState4UpdateBundle::Offer);
    return;
  }
  std::string address = *url;
  // The placeholder is optional: "app-{0}" with version "1.2" becomes "app-1.2", and an address
  // without it is opened unchanged.
  if (address.find("{0}") != std::string::npos) address = ReplaceAll(address, "{0}", RemoteBundleVersion);
  host_->OpenURL(address);
  host_->Quit();
}

void UpdateState4UpdateBundle::Exit() { Engine::Debug::Log("UpdateState4UpdateBundle.Exit()"); }

std::string UpdateState4UpdateBundle::Update(float) {
  if (!IsDone) return "";
  // Stores the version now installed, not the one offered, even when the player pressed OK.
  host_->SetPreference("VersionBundlePersistent", AppVersion);
  return "UpdateData";
}

// ---------------------------------------------------------------- UpdateData

UpdateState5UpdateData::UpdateState5UpdateData(std::shared_ptr<IUpdateContentHost> host) : host_(std::move(host)) {}

std::string UpdateState5UpdateData::GetRemoteDataVersion() { return ChannelValue(*host_, "DataVersion"); }

void UpdateState5UpdateData::Enter() {
  Engine::Debug::Log("UpdateState5UpdateData.Enter()");
  IsDone = false;
  show_final_ = false;
  // Must be set before Prepare, which does nothing while the state is inactive.
  active_ = true;
  Prepare();
}

void UpdateState5UpdateData::Prepare() {
  if (active_) Platform::Spawn(PrepareAsync(shared_from_this()));
}

// Taking self by value keeps the state alive across the await, even if its machine lets go of it
// meanwhile.
Platform::Task<> UpdateState5UpdateData::PrepareAsync(std::shared_ptr<UpdateState5UpdateData> self) {
  self->RemoteDataVersion = self->GetRemoteDataVersion();
  const std::string base_url = self->host_->TryGetCfgCenter("DataUpdateUrl").value_or("");
  Engine::Debug::Log("UpdaterMode=" + UpdaterModeName(self->host_->GetUpdaterMode()));
  co_await self->host_->InitAssetPackage(self->RemoteDataVersion, base_url);
  // Exit may have run during the await; going on would overwrite the next state's launch view and
  // create a downloader nobody uses.
  if (!self->active_) co_return;
  self->host_->LaunchUpdateDesc(self->host_->Translate("Launch.ReadyUpdateData"));
  self->host_->LaunchUpdateProgress(0, 1);
  self->host_->LaunchRefreshVersionInfo();
  // The web player is done once the package is initialised, so it never reaches Download and its
  // question.
  if (self->host_->GetPlatform() == ContentPlatform::Web) {
    self->IsDone = true;
    co_return;
  }
  self->Download();
}

void UpdateState5UpdateData::Download() {
  if (!active_) return;
  if (const std::string error = host_->GetManifestUpdateError(); !error.empty()) {
    // Going on would start the stale version as if it were the new one.
    Engine::Debug::LogError("UpdateData: " + error);
    // The retry goes back to Prepare, not Download, because the error belongs to the last
    // InitAssetPackage and only another run of it can clear it.
    OfferRetry(host_, UpdateContentTexts::ManifestFailed, shared_from_this(), &UpdateState5UpdateData::Prepare);
    return;
  }
  downloader_ = host_->CreateResourceDownloader();
  // With nothing to fetch, show_final_ stays false and the next Update leaves at once.
  if (!downloader_ || downloader_->TotalDownloadCount() == 0) {
    downloader_.reset();
    Engine::Debug::Log("没有需要下载的资源");
    IsDone = true;
    return;
  }
  std::weak_ptr<IUpdateContentHost> weak_host = host_;
  downloader_->OnDownloadError = [](const std::string& file_name, const std::string& error) {
    Engine::Debug::Log("下载资源失败！FileName=" + file_name + " Error=" + error);
  };
  // Progress counts files, not bytes: 3 of 12 files done gives LaunchUpdateProgress(3, 12).
  downloader_->OnDownloadProgress = [weak_host](int total_count, int current_count, std::int64_t, std::int64_t) {
    if (auto h = weak_host.lock()) h->LaunchUpdateProgress(current_count, total_count);
  };
  const std::string text = "游戏资源更新\n当前版本：" + host_->GetPackageVersion() + "\n待更新版本：" +
                           RemoteDataVersion + "\n总文件下载数量" + std::to_string(downloader_->TotalDownloadCount()) +
                           "\n待下载文件大小" + host_->DownloadSizeToStr(downloader_->TotalDownloadBytes());
  std::weak_ptr<UpdateState5UpdateData> weak = weak_from_this();
  host_->ShowMsgBox(
      text,
      [weak] {
        if (auto s = weak.lock()) {
          s->host_->HideMsgBox();
          Platform::Spawn(RunDownload(s));
        }
      },
      [weak] {
        if (auto s = weak.lock()) {
          s->host_->HideMsgBox();
          s->host_->Quit();
        }
      });
}

Platform::Task<> UpdateState5UpdateData::RunDownload(std::shared_ptr<UpdateState5UpdateData> self) {
  // The box may be answered after Exit has dropped the downloader.
  if (!self->downloader_) co_return;
  bool succeeded = co_await self->downloader_->BeginDownload();
  // This check must come before downloader_ is used again, since Exit resets it and the lines
  // below would dereference null.
  if (!self->active_) co_return;
  if (succeeded) {
    // The total is read before the reset destroys the downloader that holds it.
    self->host_->LaunchUpdateProgress(self->downloader_->TotalDownloadCount(), self->downloader_->TotalDownloadCount());
    self->downloader_.reset();
    self->IsDone = true;
    self->show_final_ = true;
    co_return;
  }
  Engine::Debug::LogError("UpdateData: the asset download failed");
  // The retry works out again what is missing; files verified so far stay.
  self->downloader_.reset();
  OfferRetry(self->host_, UpdateContentTexts::DownloadFailed, self, &UpdateState5UpdateData::Prepare);
}

// Clearing active_ stops pending coroutines at their next check and turns a late retry press into
// a no-op.
void UpdateState5UpdateData::Exit() {
  active_ = false;
  downloader_.reset();
  Engine::Debug::Log("UpdateState5UpdateData.Exit()");
}

// The flag is consumed only once IsDone is true, thanks to the short circuit. After a download the
// first Update clears show_final_ and returns "", and the second returns "UpdateCfg".
std::string UpdateState5UpdateData::Update(float) { return IsDone && !HoldFinalFrame(show_final_) ? "UpdateCfg" : ""; }

std::string UpdateState5UpdateData::OnEvent(const std::string&, const std::string&) { return ""; }

// ---------------------------------------------------------------- UpdateCfg

UpdateState6UpdateCfg::UpdateState6UpdateCfg(std::shared_ptr<IUpdateContentHost> host) : host_(std::move(host)) {}

std::string UpdateState6UpdateCfg::GetRemoteCfgVersion() { return ChannelValue(*host_, "CfgVersion"); }

// Turns a std::exception thrown by the archive reader or by storing a file into false. Files are
// added as they are read, so a caller that needs all or nothing must pass a map of its own.
bool UpdateState6UpdateCfg::UnZip(std::span<const std::uint8_t> data2unzip, CfgFiles& map_cfg) {
  try {
    ReadCfgArchive(data2unzip, [&](std::string key, std::vector<std::uint8_t> bytes) {
      SetCfgFile(map_cfg, std::move(key), std::move(bytes));
    });
    return true;
  } catch (const std::exception& e) {
    Engine::Debug::LogError(e.what());
    return false;
  }
}

void UpdateState6UpdateCfg::Enter() {
  Engine::Debug::Log("UpdateState6UpdateCfg.Enter()");
  IsDone = false;
  show_final_ = false;
  active_ = true;
  host_->LaunchUpdateDesc(host_->Translate("Launch.ReadyUpdateData"));
  host_->LaunchUpdateProgress(0, 1);
  host_->LaunchRefreshVersionInfo();
  Platform::Spawn(DownloadAsync(shared_from_this()));
}

// Finishes at once without a version; otherwise it fetches, unpacks and installs the archive. Each
// failure ends this run with a retry box, and Retry starts a new one that reads version and
// address again.
Platform::Task<> UpdateState6UpdateCfg::DownloadAsync(std::shared_ptr<UpdateState6UpdateCfg> self) {
  const std::string version = self->GetRemoteCfgVersion();
  if (version.empty()) {
    self->IsDone = true;  // Client.MapCfg keeps what it holds
    co_return;
  }
  auto url = self->host_->TryGetCfgCenter("CfgUpdateUrl");
  if (!url || url->empty()) {
    Engine::Debug::LogError("UpdateCfg: the configuration centre has no CfgUpdateUrl");
    self->OfferRetry(UpdateContentTexts::NoCfgUpdateUrl);
    co_return;
  }
  const std::string address = ReplaceAll(*url, "{0}", version);

  // The exception is kept rather than handled in the catch, so that the active_ check comes first
  // and a request failing after Exit raises no box.
  std::exception_ptr failure;
  Platform::HttpResponse reply;
  try {
    reply = co_await self->host_->HttpGet(address);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self->active_) co_return;
  if (failure) {
    Engine::Debug::LogError("UpdateCfg: " + address + ": " + Engine::DescribeException(failure).Message);
    self->OfferRetry(UpdateContentTexts::CfgFailed);
    co_return;
  }
  if (!reply.IsSuccess()) {
    Engine::Debug::LogError("UpdateCfg: " + address + ": " + reply.Error());
    self->OfferRetry(UpdateContentTexts::CfgFailed);
    co_return;
  }
  const std::vector<std::uint8_t> bytes = reply.Bytes();
  // A fresh map for each attempt: if UnZip fails halfway, its partial content is discarded here
  // and the client's map stays untouched.
  CfgFiles files;
  if (!UnZip(bytes, files)) {
    self->OfferRetry(UpdateContentTexts::CfgFailed);
    co_return;
  }
  self->host_->SetMapCfg(std::move(files));
  self->host_->LaunchUpdateProgress(1, 1);
  self->IsDone = true;
  self->show_final_ = true;
}

void UpdateState6UpdateCfg::Retry() {
  if (active_) Platform::Spawn(DownloadAsync(shared_from_this()));
}

void UpdateState6UpdateCfg::OfferRetry(const std::string& text) {
  // The qualification is needed because the member OfferRetry hides the function template of the
  // same name.
  Tarsk::OfferRetry(host_, text, shared_from_this(), &UpdateState6UpdateCfg::Retry);
}

void UpdateState6UpdateCfg::Exit() {
  active_ = false;
  Engine::Debug::Log("UpdateState6UpdateCfg.Exit()");
}

std::string UpdateState6UpdateCfg::Update(float) { return IsDone && !HoldFinalFrame(show_final_) ? "LoadDll" : ""; }

std::string UpdateState6UpdateCfg::OnEvent(const std::string&, const std::string&) { return ""; }

// ---------------------------------------------------------------- LoadDll

UpdateState7LoadDll::UpdateState7LoadDll(std::shared_ptr<IUpdateContentHost> host) : host_(std::move(host)) {}

void UpdateState7LoadDll::Enter() { Platform::Spawn(EnterAsync(shared_from_this())); }

// An exception from either await ends the coroutine before RemoveUpdater, which is why the Updater
// stays after a failed load.
Platform::Task<> UpdateState7LoadDll::EnterAsync(std::shared_ptr<UpdateState7LoadDll> self) {
  Engine::Debug::Log("UpdateState7LoadDll.Enter()");
  self->host_->LaunchRefreshVersionInfo();
  // HostPlayMode keeps the package as UpdateData initialised it with its version and address; any
  // other mode initialises it again with both empty.
  if (self->host_->GetUpdaterMode() != UpdaterMode::HostPlayMode) co_await self->host_->InitAssetPackage("", "");
  co_await self->host_->LoadDll();
  // Comes last because it disposes of the Updater; self keeps this state and its host alive until
  // the call returns.
  self->host_->RemoveUpdater();
}

void UpdateState7LoadDll::Exit() { Engine::Debug::Log("UpdateState7LoadDll.Exit()"); }

}  // namespace Tarsk
