/*
 * Runs the update steps at launch as a state machine that Fire builds for the configured mode and
 * Tick advances; a state's Update returns the next state's name, or an empty string to stay. The
 * gateway and config states each start a coroutine whose outcome reaches Update through State. The
 * config state fills the map that TryGetCfgCenter and GetRemoteBundleVersion answer from. Content
 * states come from factories that must be registered before Fire; a pass-through fills each gap.
 * Dispose detaches the states, so a coroutine still waiting finds no updater and stops.
 */
#include "shell/updater/updater.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <stdexcept>

#include "engine/application.h"
#include "engine/game_object.h"
#include "engine/exception_text.h"
#include "engine/log.h"
#include "engine/time.h"
#include "platform/localization/localization.h"
#include "platform/task/task.h"
#include "shell/main/client.h"
#include "shell/ui/ui_launch.h"
#include "shell/ui/ui_mgr.h"
#include "shell/updater/replace_all.h"
#include "shell/updater/retry_or_quit.h"
#include "shell/updater/route_file.h"
#include "shell/updater/web_request.h"

namespace Tarsk {

namespace {

// A function-local static is built on first use, so states may register during static
// initialization in any order. The registry is shared by all updaters in the process.
std::map<std::string, Updater::StateFactory>& ContentStates() {
  static std::map<std::string, Updater::StateFactory> m;
  return m;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A signed 32-bit decimal with optional blanks around and an optional sign; absent otherwise.
std::optional<std::int32_t> ParseInt32(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  // from_chars takes a minus sign but no plus, so the plus is removed by hand. Looking at the next
  // character keeps "+-5" from turning into a valid -5.
  if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  std::int32_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be used up: "12a" stops early, "3000000000" is out of range, and both give
  // no value.
  if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Stand-in for a content state nobody registered: passes on to the next state.
class UpdateStatePassThrough final : public UpdateStateBase {
 public:
  UpdateStatePassThrough(Updater& u, std::string name, std::string next)
      : UpdateStateBase(u), name_(std::move(name)), next_(std::move(next)) {}
  std::string GetName() override { return name_; }
  std::string ClassName() const override { return "UpdateState(" + name_ + ")"; }
  void Enter() override {
    UpdateStateBase::Enter();
    Engine::Debug::LogWarning("no update state registered for \"" + name_ + "\"");
  }
  std::string Update(float) override { return next_; }

 private:
  std::string name_, next_;
};

}  // namespace

// ---- states ----

UpdateStateBase::UpdateStateBase(Updater& updater) : updater_(&updater) {}
void UpdateStateBase::Enter() { Engine::Debug::Log(ClassName() + ".Enter()"); }
void UpdateStateBase::Exit() { Engine::Debug::Log(ClassName() + ".Exit()"); }

// Never leaves by itself; only the EvFire event starts the flow.
std::string UpdateState1Idle::Update(float) { return ""; }

std::string UpdateState1Idle::OnEvent(const std::string& ev_name, const std::string&) {
  return ev_name == "EvFire" ? "RouteGatewayFromOss" : "";
}

// Copies the UI handle from the updater, which is why Fire creates the UI before it adds the
// states.
UpdateState2RouteGatewayFromOss::UpdateState2RouteGatewayFromOss(Updater& updater)
    : UpdateStateBase(updater), UiLaunch(updater.UiLaunch) {}

void UpdateState2RouteGatewayFromOss::Enter() {
  UpdateStateBase::Enter();
  auto cfg = Client::ClientCfg4Runtime();
  const std::string env = cfg && cfg->CurrentEnv ? *cfg->CurrentEnv : std::string();
  // Only the environment named Oss needs a download. For any other value, also an empty one or no
  // config at all, the gateway is looked up by that name right here and the state is finished
  // before its first update.
  State = env == "Oss" ? GetVersionInfoState::Todo : GetVersionInfoState::Done;
  if (State == GetVersionInfoState::Done) {
    Engine::Debug::Log("Editor中手动指定GatewayUri");
    Client::GatewayUrl() = cfg ? cfg->GetGatewayUri(env) : std::string();
    Engine::Debug::Log("GatewayUrlFromEditor=" + Client::GatewayUrl().value_or(""));
  } else {
    Engine::Debug::Log("准备从Oss中获取GatewayUri");
    if (Tarsk::UiLaunch* view = UiLaunch.Get()) {
      view->UpdateDesc(Platform::LocalizationManager::Translate("Launch.InitRes"));
      view->RefreshVersionInfo();
    }
  }
}

std::string UpdateState2RouteGatewayFromOss::Update(float) {
  switch (State) {
    case GetVersionInfoState::Todo: {
      // Set before the coroutine starts, so that later frames do not start a second request.
      State = GetVersionInfoState::Doing;
      // The coroutine holds this owning pointer, so the state outlives a Dispose that happens
      // while the request is running.
      auto self = std::static_pointer_cast<UpdateState2RouteGatewayFromOss>(shared_from_this());
      Platform::Spawn(Fetch(self));
      return "";
    }
    case GetVersionInfoState::Done:
      // Without an update mode Fire adds no GetCfgFromCCenter state, so the machine has to go
      // straight to LoadDll.
      return updater_ && updater_->UpdaterMode == Tarsk::UpdaterMode::None ? "LoadDll" : "GetCfgFromCCenter";
    default:
      return "";
  }
}

// The callback keeps only a weak pointer, so an open box does not hold the state alive. The state
// argument must be a member of this same object: the successful lock is what makes writing through
// the reference valid.
void UpdateStateBase::OfferRetry(const std::string& text, GetVersionInfoState& state) {
  std::weak_ptr<UpdateStateBase> weak = weak_from_this();
  OfferRetryOrQuit(SceneLaunchMsgBox(), text, [weak, &state] {
    if (auto s = weak.lock()) state = GetVersionInfoState::Todo;  // the next update asks again
  });
}

Platform::Task<> UpdateState2RouteGatewayFromOss::Fetch(std::shared_ptr<UpdateState2RouteGatewayFromOss> self) {
  self->State = GetVersionInfoState::Doing;
  std::exception_ptr failure;
  try {
    auto bytes = co_await WebRequestAwaiter::RequestGetRaw(Updater::RouteFileUrl());
    // Must come after each wait and before updater_ is used, since Dispose may have detached the
    // state in the meantime.
    if (!self->updater_) co_return;  // the driver went away meanwhile
    if (!bytes) throw std::runtime_error("route file download failed: no bytes to decode");
    const std::string text(bytes->begin(), bytes->end());
    Engine::Debug::Log(text);
    auto entries = ParseRouteFile(text);
    for (const auto& [k, v] : entries) Engine::Debug::Log("Oss，Key=" + k + " Value=" + v);
    auto gw = entries.find("GatewayUrl");
    // A route file without this key clears a gateway left from earlier.
    Client::GatewayUrl() = gw != entries.end() ? std::optional<std::string>(gw->second) : std::nullopt;
    auto maintenance = entries.find("MaintenanceEnable");
    // Compared as a number, so "1", " 1 " and "+1" turn maintenance on, while "true" or an
    // unreadable value does not.
    if (maintenance != entries.end() && ParseInt32(maintenance->second) == 1) {
      self->State = GetVersionInfoState::Waitting4RetryOrExit;
      self->OfferRetry("游戏正在维护中，请稍后再试！", self->State);
    } else {
      self->State = GetVersionInfoState::Done;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Update treats Doing like waiting and returns an empty name, so nothing happens until the
  // player chooses to retry. The box shows the message of the exception itself.
  if (failure && self->updater_) self->OfferRetry(Engine::DescribeException(failure).Message, self->State);  // State stays Doing
}

UpdateState3GetCfgFromCCenter::UpdateState3GetCfgFromCCenter(Updater& updater)
    : UpdateStateBase(updater), UiLaunch(updater.UiLaunch) {}

void UpdateState3GetCfgFromCCenter::Enter() {
  UpdateStateBase::Enter();
  // Entering the state always asks again, even if an earlier visit had finished.
  State = GetVersionInfoState::Todo;
  if (Tarsk::UiLaunch* view = UiLaunch.Get()) {
    view->UpdateDesc(Platform::LocalizationManager::Translate("Launch.InitRes"));
    view->RefreshVersionInfo();
  }
}

std::string UpdateState3GetCfgFromCCenter::Update(float) {
  switch (State) {
    case GetVersionInfoState::Todo: {
      State = GetVersionInfoState::Doing;
      auto self = std::static_pointer_cast<UpdateState3GetCfgFromCCenter>(shared_from_this());
      Platform::Spawn(Request(self));
      return "";
    }
    case GetVersionInfoState::Done:
      // Only HostPlayMode has the bundle and data states; the other modes that get here skip to
      // UpdateCfg.
      return updater_ && updater_->UpdaterMode == Tarsk::UpdaterMode::HostPlayMode ? "UpdateBundle" : "UpdateCfg";
    default:
      return "";
  }
}

std::string UpdateState3GetCfgFromCCenter::RequestUrl() {
  auto cfg = Client::ClientCfg4Runtime();
  // Called inside the try block of Request, so this ends up as a retry box too.
  if (!cfg) throw std::logic_error("ClientCfg4Runtime not loaded");
  std::string url = cfg->CCenterUrl.value_or("");
  auto user = Client::ClientCfg4User();
  // If a user config exists, its environment counts even when it is unset; the runtime config is
  // then not consulted.
  const std::string env = user ? user->CurrentEnv.value_or("") : cfg->CurrentEnv.value_or("");
  // Without SSL both the port and the scheme change, 5001 to 5000 and https to http. This runs
  // before the placeholders are filled, so the gateway text and the channel name are inserted
  // unchanged.
  if (!cfg->GetUseSsl(env)) {
    url = ReplaceAll(url, "5001", "5000");
    url = ReplaceAll(url, "https", "http");
  }
  url = ReplaceAll(url, "{0}", Client::GatewayUrl().value_or(""));
  url = ReplaceAll(url, "{1}", Client::GetPlatformAndChannel());
  return url;
}

Platform::Task<> UpdateState3GetCfgFromCCenter::Request(std::shared_ptr<UpdateState3GetCfgFromCCenter> self) {
  std::exception_ptr failure;
  try {
    auto map = co_await HttpClient2::Post<MapStr>(RequestUrl());
    Updater* u = self->updater_;
    if (!u) co_return;
    // An absent or empty map is stored all the same but reported as unusable, which leads to the
    // retry box below.
    const bool usable = u->SetCfgCenter(std::move(map));
    std::optional<std::string> debug;
    if (u->TryGetCfgCenter("DebugConsoleEnable", debug) && debug) {
      std::string lower = *debug;
      // tolower is undefined for negative values, hence the cast to unsigned char first.
      for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower == "true") {
        for (auto* go : Engine::SceneManager::GetRootGameObjects()) {
          if (go && go->Name() == "DebugConsole") {
            go->SetActive(true);
            break;
          }
        }
      }
    }
    if (usable) {
      self->State = GetVersionInfoState::Done;
    } else {
      self->State = GetVersionInfoState::Waitting4RetryOrExit;
      self->OfferRetry("连接游戏服务器失败，可能是网络原因，是否重试？", self->State);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && self->updater_) self->OfferRetry(Engine::DescribeException(failure).Message, self->State);  // State stays Doing
}

// ---- driver ----

Updater::~Updater() { Dispose(); }

void Updater::Fire() {
  // A second call does nothing while the machine exists; after Dispose the flow can be fired
  // again.
  if (Fsm) return;
  UiLaunch = UiMgr::CreateUi<Tarsk::UiLaunch>();
  Fsm = std::make_unique<SimpleFsm2>();
  auto cfg = Client::ClientCfg4Runtime();
  UpdaterMode = cfg ? cfg->UpdaterMode : Tarsk::UpdaterMode::None;
  states_.clear();
  auto add = [&](std::shared_ptr<SimpleState2> s, bool is_default = false) {
    // Kept apart from the machine, so that Dispose can still reach the states to detach them.
    states_.push_back(s);
    Fsm->AddState(std::move(s), is_default);
  };
  add(std::make_shared<UpdateState1Idle>(*this), true);
  add(std::make_shared<UpdateState2RouteGatewayFromOss>(*this));
  // Each name that a state can return in a mode must be added here for that mode; a new transition
  // needs its target in the same branch.
  switch (UpdaterMode) {
    case Tarsk::UpdaterMode::HostPlayMode:
      add(std::make_shared<UpdateState3GetCfgFromCCenter>(*this));
      add(MakeContentState("UpdateBundle", "UpdateData"));
      add(MakeContentState("UpdateData", "UpdateCfg"));
      add(MakeContentState("UpdateCfg", "LoadDll"));
      break;
    case Tarsk::UpdaterMode::EditorPlayMode:
    case Tarsk::UpdaterMode::OfflinePlayMode:
      add(std::make_shared<UpdateState3GetCfgFromCCenter>(*this));
      add(MakeContentState("UpdateCfg", "LoadDll"));
      break;
    default:
      break;
  }
  add(MakeContentState("LoadDll", ""));
  // The idle state has to be current before the event is sent, as it is the one that answers
  // EvFire.
  Fsm->Enter();
  Fsm->OnEvent("EvFire", std::string());
}

std::shared_ptr<SimpleState2> Updater::MakeContentState(const std::string& name, const std::string& next) {
  auto it = ContentStates().find(name);
  // An entry with an empty factory counts as not registered.
  if (it != ContentStates().end() && it->second) return it->second(*this);
  return std::make_shared<UpdateStatePassThrough>(*this, name, next);
}

void Updater::Tick() {
  if (Fsm) Fsm->Update(Engine::Time::DeltaTime());
}

void Updater::Dispose() {
  if (!Fsm) return;
  // Taking the machine out of the member first makes a nested Dispose or Tick during Exit do
  // nothing.
  auto fsm = std::move(Fsm);
  // The states leave while they are still attached, so their Exit can use the updater; they are
  // detached only afterwards.
  fsm->Exit();
  for (auto& s : states_)
    if (auto* b = dynamic_cast<UpdateStateBase*>(s.get())) b->Detach();
  states_.clear();
}

bool Updater::SetCfgCenter(std::optional<MapStr> cfg) {
  MapCfgFromCCenter = std::move(cfg);
  return MapCfgFromCCenter && !MapCfgFromCCenter->empty();
}

// An entry for the running bundle version goes before the general one: with bundle 1.2.0,
// DataVersion_1.2.0 wins over DataVersion. On failure the value tells the cases apart: an empty
// string when no config has been stored, no value when the key is missing.
bool Updater::TryGetCfgCenter(const std::string& key, std::optional<std::string>& value) const {
  if (!MapCfgFromCCenter) {
    value = std::string();
    return false;
  }
  const std::string versioned = key + "_" + Client::GetBundleVersion().value_or("");
  if (auto it = MapCfgFromCCenter->find(versioned); it != MapCfgFromCCenter->end()) {
    value = it->second;
    return true;
  }
  if (auto it = MapCfgFromCCenter->find(key); it != MapCfgFromCCenter->end()) {
    value = it->second;
    return true;
  }
  value = std::nullopt;
  return false;
}

// Rollback entries come first and are returned without comparing versions, since they may point to
// an older one. With 1.2.0 running, RollbackBundle_1.2.0 = 1.1.0 gives 1.1.0 even if BundleVersion
// says 1.3.0. An empty result means there is no offer.
std::string Updater::GetRemoteBundleVersion(const std::string& download_content, const std::string& current_version) const {
  if (!MapCfgFromCCenter) return {};
  auto find = [&](const std::string& key) -> std::optional<std::string> {
    auto it = MapCfgFromCCenter->find(key);
    // An empty value counts as missing, so the search goes on to the next key.
    if (it == MapCfgFromCCenter->end() || it->second.empty()) return std::nullopt;
    return it->second;
  };
  const std::string p = Client::GetPlatformAndChannel();
  if (auto v = find(p + "_Rollback" + download_content + "_" + current_version)) return *v;
  if (auto v = find("Rollback" + download_content + "_" + current_version)) return *v;
  // If the entry for this platform is not newer, the general entry below still gets its chance.
  if (auto v = find(p + "_" + download_content + "Version"); v && CompareVersion(current_version, *v)) return *v;
  if (auto v = find(download_content + "Version"); v && CompareVersion(current_version, *v)) return *v;
  return {};
}

// Gives four numbers and fills up with zeros: "1.2.3" becomes 1, 2, 3, 0. A dash after the first
// character makes the dash the separator; a leading one is read as a minus sign. Parts that are
// not numbers become 0, and anything after the fourth part is ignored.
std::array<std::int32_t, 4> Updater::Version2Int(std::string_view version_tr) {
  const auto dash = version_tr.find('-');
  const char sep = dash != std::string_view::npos && dash > 0 ? '-' : '.';
  std::array<std::int32_t, 4> out{0, 0, 0, 0};
  for (std::size_t part = 0; part < 4;) {
    const auto at = version_tr.find(sep);
    out[part++] = ParseInt32(version_tr.substr(0, at)).value_or(0);
    if (at == std::string_view::npos) break;
    version_tr.remove_prefix(at + 1);
  }
  return out;
}

// True when b is newer than a. Parts compare as numbers, so 1.10.0 is newer than 1.9.0, and "1.2"
// equals "1.2.0", which gives false.
bool Updater::CompareVersion(std::string_view a, std::string_view b) {
  const auto va = Version2Int(a);
  const auto vb = Version2Int(b);
  for (std::size_t i = 0; i < 4; ++i)
    if (va[i] != vb[i]) return vb[i] > va[i];
  return false;
}

std::string Updater::DownloadSizeToStr(std::int64_t size) {
  if (size <= 1023) return std::to_string(size) + "B";
  // The division drops the remainder: 1536 bytes show as 1KB and 70000 as 68KB.
  if (size < 1048576) return std::to_string(size / 1024) + "KB";
  if (size <= 1073741823) return std::to_string(size / 1048576) + "MB";
  return std::to_string(size) + "B";
}

// An empty factory removes the entry. Fire looks the factories up, so a change takes effect with
// the next machine and not in a running one.
void Updater::SetContentState(const std::string& name, StateFactory factory) {
  if (factory)
    ContentStates()[name] = std::move(factory);
  else
    ContentStates().erase(name);
}

// Returned by reference so that callers can set it; while it is empty, the address from the
// runtime config is used.
std::string& Updater::OssBaseUrl() {
  static std::string url;
  return url;
}

std::string Updater::RouteBaseUrl() {
  if (!OssBaseUrl().empty()) return OssBaseUrl();
  auto cfg = Client::ClientCfg4Runtime();
  if (cfg && cfg->OssBaseUrl && !cfg->OssBaseUrl->empty()) return *cfg->OssBaseUrl;
  // Raised inside the try block of Fetch, so this text appears in the retry box.
  throw std::runtime_error(
      "no object-storage address for the route file: set \"OssBaseUrl\" (e.g. \"https://bucket.example.com\") in "
      "ClientCfg4Runtime, or name a gateway in \"CurrentEnv\"");
}

std::string Updater::RouteFileUrl() {
  std::string base = RouteBaseUrl();
  while (!base.empty() && base.back() == '/') base.pop_back();
  // With AndroidDefault and version 1.0.0 the file name is AndroidDefault_1.0.0.txt. The slashes
  // removed above keep a base that ends in one from doubling it.
  return base + "/Bramblo/" + Client::GetPlatformAndChannel() + "_" + Client::GetBundleVersion().value_or("") + ".txt";
}

}  // namespace Tarsk
