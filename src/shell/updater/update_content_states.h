#pragma once
// The content states of the Updater's machine, each constructed with its host (see
// update_content_host.h) and logging its class name + ".Enter()" / ".Exit()":
//
//   "UpdateBundle"  compares the bundle version with the configuration centre's offer; desktop
//                   editors and Linux ask and go on, Android sends the player to the store.
//   "UpdateData"    initialises the asset package and downloads its changed files after asking.
//   "UpdateCfg"     downloads the data-configuration ZIP ("CfgUpdateUrl" with {0} the version)
//                   and replaces Client.MapCfg with its files.
//   "LoadDll"       initialises the package outside host mode, loads the logic and removes the
//                   Updater once "Create" has completed; it never hands over.
//
// The asynchronous parts run between frames and only set IsDone, which the next Update reads;
// a finished download shows its full progress bar for one more update before the state leaves.
// Where the start-up cannot go on (a manifest that cannot be fetched or verified, a failed
// download, a missing address, a refused archive, a platform without an update path) the
// message box offers to retry (OK) or quit (Cancel);
// Client.MapCfg is only replaced by a fully read archive.
#include <memory>
#include <span>
#include <string>

#include "common/fsm/simple_fsm2.h"
#include "shell/updater/update_content_host.h"

namespace Tarsk {

class UpdateState4UpdateBundle : public SimpleState2, public std::enable_shared_from_this<UpdateState4UpdateBundle> {
 public:
  explicit UpdateState4UpdateBundle(std::shared_ptr<IUpdateContentHost> host);
  std::string GetName() override { return "UpdateBundle"; }
  // AppVersion is set from Client's bundle version here.
  void Enter() override;
  void Exit() override;
  // When done: stores AppVersion under "VersionBundlePersistent", then "UpdateData".
  std::string Update(float tm) override;

  bool IsDone = false;
  std::string RemoteBundleVersion;
  std::string AppVersion;

 private:
  void Offer();
  void OpenStore();
  std::shared_ptr<IUpdateContentHost> host_;
};

class UpdateState5UpdateData : public SimpleState2, public std::enable_shared_from_this<UpdateState5UpdateData> {
 public:
  explicit UpdateState5UpdateData(std::shared_ptr<IUpdateContentHost> host);
  std::string GetName() override { return "UpdateData"; }
  void Enter() override;
  // Drops a running download.
  void Exit() override;
  std::string Update(float tm) override;
  std::string OnEvent(const std::string& ev_name, const std::string& ev_param) override;

  // platform-and-channel + "_DataVersion", else "DataVersion", else "".
  std::string GetRemoteDataVersion();

  bool IsDone = false;
  std::string RemoteDataVersion;

 private:
  // Initialises the package (which works out what is missing) and offers the download.
  static Platform::Task<> PrepareAsync(std::shared_ptr<UpdateState5UpdateData> self);
  static Platform::Task<> RunDownload(std::shared_ptr<UpdateState5UpdateData> self);
  void Prepare();
  void Download();
  std::shared_ptr<IUpdateContentHost> host_;
  std::unique_ptr<Platform::ResourceDownloader> downloader_;
  bool active_ = false;  // between Enter and Exit; late results after Exit are dropped
  bool show_final_ = false;  // the finished download's progress is shown for one update
};

class UpdateState6UpdateCfg : public SimpleState2, public std::enable_shared_from_this<UpdateState6UpdateCfg> {
 public:
  explicit UpdateState6UpdateCfg(std::shared_ptr<IUpdateContentHost> host);
  std::string GetName() override { return "UpdateCfg"; }
  void Enter() override;
  void Exit() override;
  std::string Update(float tm) override;
  std::string OnEvent(const std::string& ev_name, const std::string& ev_param) override;

  // platform-and-channel + "_CfgVersion", else "CfgVersion", else "".
  std::string GetRemoteCfgVersion();
  // Adds the archive's files to map_cfg (see cfg_archive.h); false, with the reason logged at
  // error level, when the bytes are no acceptable archive (files added before stay).
  static bool UnZip(std::span<const std::uint8_t> data2unzip, CfgFiles& map_cfg);

  bool IsDone = false;

 private:
  static Platform::Task<> DownloadAsync(std::shared_ptr<UpdateState6UpdateCfg> self);
  void OfferRetry(const std::string& text);
  void Retry();
  std::shared_ptr<IUpdateContentHost> host_;
  bool active_ = false;  // between Enter and Exit; late results after Exit are dropped
  bool show_final_ = false;  // the finished download's progress is shown for one update
};

class UpdateState7LoadDll : public SimpleState2, public std::enable_shared_from_this<UpdateState7LoadDll> {
 public:
  explicit UpdateState7LoadDll(std::shared_ptr<IUpdateContentHost> host);
  std::string GetName() override { return "LoadDll"; }
  // A failed load is logged at error level; the Updater then stays.
  void Enter() override;
  void Exit() override;
  std::string Update(float) override { return ""; }

 private:
  static Platform::Task<> EnterAsync(std::shared_ptr<UpdateState7LoadDll> self);
  std::shared_ptr<IUpdateContentHost> host_;
};

// The texts of the retry-or-quit boxes.
struct UpdateContentTexts {
  static constexpr const char* DownloadFailed = "游戏资源下载失败，是否重试？";
  static constexpr const char* ManifestFailed = "游戏资源清单获取失败，是否重试？";
  static constexpr const char* CfgFailed = "游戏配置更新失败，是否重试？";
  static constexpr const char* NoCfgUpdateUrl = "缺少配置更新地址CfgUpdateUrl，是否重试？";
  static constexpr const char* NoBundleUrl = "缺少安装包下载地址{0}，是否重试？";
  static constexpr const char* PlatformUnsupported = "当前平台{0}不支持安装包更新，是否重试？";
};

}  // namespace Tarsk
