#pragma once
// The hot-update driver: a SimpleFsm2 advanced once per client tick, through "Idle",
// "RouteGatewayFromOss" (gateway address and maintenance flag from the route file) and
// "GetCfgFromCCenter" (the configuration centre's key/value map), then the content states
// "UpdateBundle", "UpdateData", "UpdateCfg" and "LoadDll" as the mode asks:
//   HostPlayMode                     Idle, RouteGatewayFromOss, GetCfgFromCCenter, UpdateBundle,
//                                    UpdateData, UpdateCfg, LoadDll
//   EditorPlayMode, OfflinePlayMode  Idle, RouteGatewayFromOss, GetCfgFromCCenter, UpdateCfg, LoadDll
//   None                             Idle, RouteGatewayFromOss, LoadDll
// The content states are made by the factories registered with SetContentState; a name without
// one gets a stand-in that logs a warning and passes on to the next state ("LoadDll" stays).
//
// The requests of the states run unawaited and report back only through the state's State
// field, which the next update reads. Failures the player must decide on open the launch message
// box: OK retries the step, Cancel quits. Requests always end (the HTTP client's connect, stall
// and overall limits), and a failed or timed-out request leads into the step's failure box.
// Main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/fsm/simple_fsm2.h"
#include "engine/object.h"
#include "platform/serializer/ordered_map.h"
#include "platform/task/task.h"
#include "shell/main/client_cfg.h"
#include "shell/main/client_services.h"

namespace Tarsk {

class UiLaunch;
class Updater;

using MapStr = Platform::OrderedMap<std::string, std::string>;

enum class GetVersionInfoState : std::int32_t { Todo = 0, Doing = 1, Done = 2, Waitting4RetryOrExit = 3 };

// Base of the update states: the enter and exit lines, and the link to the driver, which the
// driver cuts when it is disposed (requests still in flight then find no driver and stop).
class UpdateStateBase : public SimpleState2, public std::enable_shared_from_this<UpdateStateBase> {
 public:
  explicit UpdateStateBase(Updater& updater);
  void Enter() override;
  void Exit() override;
  // The class name used in the ".Enter()" / ".Exit()" lines.
  virtual std::string ClassName() const = 0;
  Updater* GetUpdater() const { return updater_; }
  void Detach() { updater_ = nullptr; }

 protected:
  // The retry-or-quit box: OK sets state (a member of this state) back to Todo.
  void OfferRetry(const std::string& text, GetVersionInfoState& state);
  Updater* updater_;
};

class UpdateState1Idle final : public UpdateStateBase {
 public:
  using UpdateStateBase::UpdateStateBase;
  std::string GetName() override { return "Idle"; }
  std::string ClassName() const override { return "UpdateState1Idle"; }
  std::string Update(float tm) override;
  std::string OnEvent(const std::string& ev_name, const std::string& ev_param) override;
  using SimpleState2::OnEvent;
};

class UpdateState2RouteGatewayFromOss final : public UpdateStateBase {
 public:
  explicit UpdateState2RouteGatewayFromOss(Updater& updater);
  std::string GetName() override { return "RouteGatewayFromOss"; }
  std::string ClassName() const override { return "UpdateState2RouteGatewayFromOss"; }
  void Enter() override;
  std::string Update(float tm) override;

  Engine::Handle<Tarsk::UiLaunch> UiLaunch;
  GetVersionInfoState State = GetVersionInfoState::Todo;

 private:
  static Platform::Task<> Fetch(std::shared_ptr<UpdateState2RouteGatewayFromOss> self);
};

class UpdateState3GetCfgFromCCenter final : public UpdateStateBase {
 public:
  explicit UpdateState3GetCfgFromCCenter(Updater& updater);
  std::string GetName() override { return "GetCfgFromCCenter"; }
  std::string ClassName() const override { return "UpdateState3GetCfgFromCCenter"; }
  void Enter() override;
  std::string Update(float tm) override;

  Engine::Handle<Tarsk::UiLaunch> UiLaunch;
  GetVersionInfoState State = GetVersionInfoState::Todo;

  // The configuration-centre address for the template, environment and gateway of the client.
  static std::string RequestUrl();

 private:
  static Platform::Task<> Request(std::shared_ptr<UpdateState3GetCfgFromCCenter> self);
};

class Updater : public IUpdater {
 public:
  using StateFactory = std::function<std::shared_ptr<SimpleState2>(Updater&)>;

  Updater() = default;
  ~Updater() override;
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  void Fire() override;
  void Tick() override;
  void Dispose() override;

  Tarsk::UpdaterMode UpdaterMode = Tarsk::UpdaterMode::None;
  Engine::Handle<Tarsk::UiLaunch> UiLaunch;  // absent once the view is destroyed
  std::optional<MapStr> MapCfgFromCCenter;
  std::unique_ptr<SimpleFsm2> Fsm;

  bool SetCfgCenter(std::optional<MapStr> cfg);
  bool TryGetCfgCenter(const std::string& key, std::optional<std::string>& value) const;
  std::string GetRemoteBundleVersion(const std::string& download_content, const std::string& current_version) const;

  // True when b is newer than a: the first of the four parts that differs decides.
  static bool CompareVersion(std::string_view a, std::string_view b);
  static std::array<std::int32_t, 4> Version2Int(std::string_view version_tr);
  static std::string DownloadSizeToStr(std::int64_t size);

  // Process-wide: the factory of a content state ("UpdateBundle", "UpdateData", "UpdateCfg",
  // "LoadDll"); an empty factory removes it.
  static void SetContentState(const std::string& name, StateFactory factory);
  // Process-wide override of the object-storage base address (scheme and host) of the route
  // files, e.g. from a command line; empty (the default): ClientCfg4Runtime's "OssBaseUrl".
  static std::string& OssBaseUrl();
  // The override, else the runtime record's setting; std::runtime_error (saying how to set one)
  // when neither is set.
  static std::string RouteBaseUrl();
  // The route file's address: base + "/Bramblo/" + platform-and-channel + "_" + bundle version + ".txt".
  static std::string RouteFileUrl();

 private:
  std::shared_ptr<SimpleState2> MakeContentState(const std::string& name, const std::string& next);
  std::vector<std::shared_ptr<SimpleState2>> states_;
};

}  // namespace Tarsk
