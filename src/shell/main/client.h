#pragma once
// The running host. The container builds one Client (its entry point), injects TimerShaft,
// SoundMgr and UiMgr, calls Start once, Tick every frame and Dispose at the end of the start
// scene. Everything the logic and the other shell parts reach lives in process-wide members,
// which survive a restart.
//
// Start: loads the built-in record "ClientCfg4Runtime" (missing or empty: the error line
// "ClientCfg4Runtime加载失败 !!!" and nothing else starts; unparseable: ClientCfgError leaves
// Start), initialises localization from "LocalizationLanguages", picks the language ("Language"
// preference, else "zh-CN" for a Chinese system language and "en-US" otherwise, stored back),
// resolves IUpdater, fires it and ticks it from then on.
// Tick, in order: removals queued with RemoveTickableAndDispose; Tick of every tickable; the
// logic's "Update" (scaled frame time); TimerShaft.ProcessTimer(unscaled ms since start);
// SoundMgr.Update(). An exception from a step ends that frame's tick. Tickables may queue
// removals, restart or otherwise change the lists from inside their Tick: the walk goes over a
// snapshot and skips entries no longer listed.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/timer/timer_shaft.h"
#include "engine/object.h"
#include "platform/di/container.h"
#include "platform/di/lifecycle.h"
#include "platform/task/task.h"
#include "shell/main/assembles_wrapper.h"
#include "shell/main/client_cfg.h"
#include "shell/main/client_services.h"

namespace Tarsk {

class ClientConfig;
class UiMgr;

// Text keys to bytes in insertion order (the downloaded data files by name without extension).
class CfgMap {
 public:
  const std::vector<std::uint8_t>* Find(std::string_view key) const;
  // Adds or replaces (a replaced key keeps its place).
  void Set(std::string key, std::vector<std::uint8_t> value);
  void Clear() { entries_.clear(); }
  std::size_t Size() const { return entries_.size(); }
  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& Entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> entries_;
};

namespace detail {
// What a Client::LogicCall reads inline; kept by Client (client.cpp).
struct LogicCallState {
  Tarsk::AssemblesWrapper* wrapper = nullptr;  // the current wrapper, null when none
  int depth = 0;                                // LogicCalls alive
  bool parked = false;                          // wrappers wait for the outermost LogicCall to end
};
// A function-local static rather than a namespace-scope global: the library exports no data symbol,
// so a second copy of it loaded into one process (as the module loader tests do) shares nothing.
inline LogicCallState& CallState() noexcept {
  static constinit LogicCallState state;
  return state;
}
}  // namespace detail

class Client final : public Platform::IStartable, public Platform::ITickable, public Platform::IDisposable {
 public:
  explicit Client(Platform::DI::Resolver& container);
  ~Client() override;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Property injection, in this order: TimerShaft, SoundMgr (as ISoundMgr), UiMgr.
  void InjectProperties(Platform::DI::Resolver& container);
  void Start() override;
  void Tick() override;
  // Clears Updater, then (started, not awaited) unloads the logic and logs "Client.Dispose()".
  void Dispose() override;

  // ---- process-wide members ----
  static Client* Instance();                     // the most recent client; null once it is gone
  static Platform::DI::Resolver* Container();    // the resolver that built it; null once gone
  static std::optional<std::string>& GatewayUrl();  // read and write
  static CfgMap& MapCfg();
  static ClientConfig* Config();  // the scene's ClientConfig; null when none (or destroyed)
  static std::shared_ptr<const Tarsk::ClientCfg4Runtime> ClientCfg4Runtime();
  static std::shared_ptr<const Tarsk::ClientCfg4User> ClientCfg4User();  // nothing in the host sets it
  static void SetClientCfg4User(std::shared_ptr<const Tarsk::ClientCfg4User> user);
  static std::shared_ptr<Tarsk::AssemblesWrapper> AssemblesWrapper();
  static void SetAssemblesWrapper(std::shared_ptr<Tarsk::AssemblesWrapper> wrapper);

  // One call into the logic from a hot path (GUI events) without touching the wrapper's
  // reference count: while any LogicCall lives, a wrapper that is replaced or dropped
  // (SetAssemblesWrapper, UnloadDll, ResetProcessState) stays alive until the outermost LogicCall
  // ends, so Wrapper() stays valid for the whole call. Main thread only; never across a co_await.
  class LogicCall {
   public:
    LogicCall() noexcept { ++detail::CallState().depth; }
    ~LogicCall() {
      if (--detail::CallState().depth == 0 && detail::CallState().parked) ReleaseParked();
    }
    LogicCall(const LogicCall&) = delete;
    LogicCall& operator=(const LogicCall&) = delete;
    // The current wrapper (null when none).
    Tarsk::AssemblesWrapper* Wrapper() const noexcept { return detail::CallState().wrapper; }

   private:
    static void ReleaseParked();
  };
  static std::shared_ptr<IUpdater> Updater();

  // "Android" followed by the channel. std::logic_error before Start has loaded the record.
  static std::string GetPlatformAndChannel();
  // DouyinBundleVersion for the channel "Douyin" (absent when it has none), else the
  // application's version. std::logic_error before the record is loaded.
  static std::optional<std::string> GetBundleVersion();
  // The persistent data path followed by "/ANDROID".
  static std::string GetPersistentPath();
  // Queues a tickable for removal and disposal by the next tick; it must be disposable
  // (std::bad_cast otherwise). Safe from inside a tickable's Tick.
  static void RemoveTickableAndDispose(const std::shared_ptr<Platform::ITickable>& obj);
  // Unloads the logic and runs Start again (started, not awaited; a failure is logged).
  static void Restart();
  // Empties both tick lists, awaits the logic's "Destroy", drops the bindings, destroys the
  // asset package.
  static Platform::Task<> UnloadDll();

  static void OnAppPause(bool pause);
  static void OnAppFocus(bool focus_status);
  static void ScriptTest();
  // Logic module (client_logic.cpp): loads it as the runtime mode says, binds and creates it;
  // completes when its "Create" has, fails where the load stopped ("Assembly==null" and the like).
  static Platform::Task<> LoadDll();
  // Loads the metadata list and its images from the asset package.
  static Platform::Task<> LoadAot();
  // With a delayed wrapper: runs its "Create" (started, not awaited).
  static void ScriptDelayCreate();

  // The tickables in order (for the shell's own checks and tests).
  static const std::vector<std::shared_ptr<Platform::ITickable>>& ListTickable();
  // Forgets every process-wide member (teardown of the host and of tests).
  static void ResetProcessState();

 private:
  static Platform::Task<> RestartAsync();
  static Platform::Task<> DisposeAsync();

  std::shared_ptr<Tarsk::TimerShaft> timer_shaft_;
  std::shared_ptr<ISoundMgr> sound_mgr_;
  std::shared_ptr<Tarsk::UiMgr> ui_mgr_;
};

}  // namespace Tarsk
