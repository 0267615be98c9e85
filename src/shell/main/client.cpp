/*
 * Runs the host's frame loop and the logic module's life cycle over one process-wide state that is
 * not tied to a client's lifetime. The constructor fills the container slot, Start loads the
 * configuration and lists the updater for ticking, and Tick then drives the tickables, the logic,
 * the timers and the sound. Restart and Dispose both go through UnloadDll, which empties the tick
 * lists before it waits for the logic to end. The static accessors read the same state, so their
 * results change with these steps.
 */
#include "shell/main/client.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

#include "engine/application.h"
#include "engine/exception_text.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/player_prefs.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "platform/localization/localization.h"
#include "shell/main/asset_package_wrapper.h"
#include "shell/main/client_config.h"
#include "shell/ui/ui_mgr.h"

namespace Tarsk {

namespace {

// The instance and container pointers are borrowed, and the client's destructor nulls them.
// ResetProcessState assigns a fresh value, so a new field is reset only if its default here is the
// right one.
struct ProcessState {
  Client* instance = nullptr;
  Platform::DI::Resolver* container = nullptr;
  std::optional<std::string> gateway_url;
  CfgMap map_cfg;
  Engine::Handle<ClientConfig> config;
  std::shared_ptr<const Tarsk::ClientCfg4Runtime> cfg_runtime;
  std::shared_ptr<const Tarsk::ClientCfg4User> cfg_user;
  std::shared_ptr<Tarsk::AssemblesWrapper> wrapper;
  std::shared_ptr<IUpdater> updater;
  std::vector<std::shared_ptr<Platform::ITickable>> list_tickable;
  std::vector<std::shared_ptr<Platform::ITickable>> list_tickable_2_remove;
};

ProcessState& S() {
  static ProcessState s;
  return s;
}

// Wrappers replaced or dropped while a LogicCall lives (never destroyed: a call may end at exit).
std::vector<std::shared_ptr<Tarsk::AssemblesWrapper>>& Parked() {
  static auto* parked = new std::vector<std::shared_ptr<Tarsk::AssemblesWrapper>>;
  return *parked;
}

// The one way the current wrapper changes; the old one is released here unless a LogicCall may
// still be inside it.
void ReplaceWrapper(std::shared_ptr<Tarsk::AssemblesWrapper> wrapper) {
  // The slot and the raw pointer in CallState must change together, because LogicCall::Wrapper
  // reads the raw one. Holding the old wrapper in a local lets it end after both already show the
  // new one.
  std::shared_ptr<Tarsk::AssemblesWrapper> old = std::exchange(S().wrapper, std::move(wrapper));
  detail::CallState().wrapper = S().wrapper.get();
  if (old && detail::CallState().depth > 0) {
    Parked().push_back(std::move(old));
    detail::CallState().parked = true;
  }
}

const Tarsk::ClientCfg4Runtime& LoadedCfg() {
  if (!S().cfg_runtime) throw std::logic_error("Client: ClientCfg4Runtime is not loaded");
  return *S().cfg_runtime;
}

// Milliseconds as the timer wheel counts them: truncated toward zero, never out of range.
std::uint64_t ToJeffies(double seconds) {
  double ms = seconds * 1000.0;
  // The negated test also catches NaN, for which each comparison is false. An ordinary value loses
  // its fraction: 1.2345 s gives 1234.5 ms and returns 1234.
  if (!(ms >= 0)) return 0;
  // As a double this literal rounds to 2^64, so the test stops each value whose conversion would
  // overflow.
  if (ms >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(ms);
}

bool IsChinese(Engine::SystemLanguage l) {
  return l == Engine::SystemLanguage::Chinese || l == Engine::SystemLanguage::ChineseSimplified ||
         l == Engine::SystemLanguage::ChineseTraditional;
}

}  // namespace

// The result points into entries_, so a Set that adds a key, or a Clear, can invalidate it.
const std::vector<std::uint8_t>* CfgMap::Find(std::string_view key) const {
  for (const auto& [k, v] : entries_) {
    if (k == key) return &v;
  }
  return nullptr;
}

void CfgMap::Set(std::string key, std::vector<std::uint8_t> value) {
  for (auto& [k, v] : entries_) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  entries_.emplace_back(std::move(key), std::move(value));
}

Client::Client(Platform::DI::Resolver& container) {
  S().container = &container;
  S().instance = this;
  S().config = Engine::GameObject::FindObjectOfType<ClientConfig>(true);
  Engine::Application::AddUnhandledExceptionHandler([](std::exception_ptr e) {
    Engine::Debug::LogError(Engine::DescribeException(e).Full());
  });
}

// If a newer client has been built meanwhile, instance no longer matches and the slots stay with
// the newer one.
Client::~Client() {
  // The container that owns this client goes with it: its slots must not dangle.
  if (S().instance == this) {
    S().instance = nullptr;
    S().container = nullptr;
  }
}

void Client::InjectProperties(Platform::DI::Resolver& container) {
  Platform::DI::Inject(container, timer_shaft_, sound_mgr_, ui_mgr_);
}

void Client::Start() {
  auto text = Engine::Resources::LoadText(StringDef::FileClientCfg4Runtime);
  if (!text || text->empty()) {
    Engine::Debug::LogError("ClientCfg4Runtime加载失败 !!!");
    return;
  }
  // Parsing finishes before the assignment, so a failed parse during a restart leaves the previous
  // record in place.
  S().cfg_runtime = std::make_shared<const Tarsk::ClientCfg4Runtime>(Tarsk::ClientCfg4Runtime::FromJson(*text));
  if (S().cfg_runtime->UsesDemoModuleKey()) {
    Engine::Debug::LogWarning(
        "ModulePublicKey is the published demo key (tools/pack/demo_key): anyone can sign a logic module that "
        "loads. Make your own pair with tools/pack/make_key.sh and set its public key in ClientCfg4Runtime.");
  }

  auto languages = Engine::Resources::LoadText(Platform::LocalizationManager::LanguagesResource);
  if (!languages) {
    throw Platform::LocalizationError("the built-in resource \"LocalizationLanguages\" is missing");
  }
  Platform::LocalizationManager::InitializeSource(std::string_view(*languages));

  std::string code;
  if (Engine::PlayerPrefs::HasKey("Language")) {
    code = Engine::PlayerPrefs::GetString("Language");
  } else {
    // The choice is stored at once, so later starts find the key and keep the language even if the
    // system language has changed.
    code = IsChinese(Engine::Application::GetSystemLanguage()) ? "zh-CN" : "en-US";
    Engine::PlayerPrefs::SetString("Language", code);
  }
  Platform::LocalizationManager::SetCurrentLanguageCode(code);

  if (!S().container) throw std::logic_error("Client: no container");
  auto updater = S().container->Resolve<IUpdater>();
  // Published before Fire, so that code run by Fire can already reach it through Updater(). It
  // joins the tick list only after Fire has returned.
  S().updater = updater;
  updater->Fire();
  S().list_tickable.push_back(updater);
}

void Client::Tick() {
  auto& s = S();
  if (!s.list_tickable_2_remove.empty()) {
    // Taken out first: disposals may queue more removals (they wait for the next tick).
    auto removals = std::exchange(s.list_tickable_2_remove, {});
    for (const auto& r : removals) {
      // The entry leaves the list before its Dispose runs, so a throwing Dispose cannot leave it
      // listed. The local removals vector keeps the object alive meanwhile.
      auto it = std::find(s.list_tickable.begin(), s.list_tickable.end(), r);
      if (it != s.list_tickable.end()) s.list_tickable.erase(it);
      // The reference cast relies on RemoveTickableAndDispose, which refuses objects that are not
      // disposable.
      dynamic_cast<Platform::IDisposable&>(*r).Dispose();
    }
  }
  if (!s.list_tickable.empty()) {
    auto snapshot = s.list_tickable;  // a Tick may restart or change the list
    for (const auto& t : snapshot) {
      // With A, B and C in the snapshot, if A's Tick empties the list, B and C are skipped. An
      // entry added during the walk first ticks in the next frame.
      if (std::find(s.list_tickable.begin(), s.list_tickable.end(), t) == s.list_tickable.end()) continue;
      t->Tick();
    }
  }
  // The local shared pointer keeps the wrapper alive through the call, even if the logic replaces
  // or unloads it from inside its own update.
  if (auto w = s.wrapper; w && w->FuncOnUpdate && w->Created) w->FuncOnUpdate(Engine::Time::DeltaTime());
  if (timer_shaft_) timer_shaft_->ProcessTimer(ToJeffies(Engine::Time::UnscaledTime()));
  if (sound_mgr_) sound_mgr_->Update();
}

void Client::Dispose() {
  S().updater.reset();
  Platform::Spawn(DisposeAsync());
}

// Static, so the coroutine uses no client member and can finish after the client is gone.
Platform::Task<> Client::DisposeAsync() {
  co_await UnloadDll();
  Engine::Debug::Log("Client.Dispose()");
}

Client* Client::Instance() { return S().instance; }
Platform::DI::Resolver* Client::Container() { return S().container; }
std::optional<std::string>& Client::GatewayUrl() { return S().gateway_url; }
CfgMap& Client::MapCfg() { return S().map_cfg; }
ClientConfig* Client::Config() { return S().config.Get(); }
std::shared_ptr<const Tarsk::ClientCfg4Runtime> Client::ClientCfg4Runtime() { return S().cfg_runtime; }
std::shared_ptr<const Tarsk::ClientCfg4User> Client::ClientCfg4User() { return S().cfg_user; }
void Client::SetClientCfg4User(std::shared_ptr<const Tarsk::ClientCfg4User> user) { S().cfg_user = std::move(user); }
std::shared_ptr<Tarsk::AssemblesWrapper> Client::AssemblesWrapper() { return S().wrapper; }
void Client::SetAssemblesWrapper(std::shared_ptr<Tarsk::AssemblesWrapper> wrapper) { ReplaceWrapper(std::move(wrapper)); }

void Client::LogicCall::ReleaseParked() {
  // Cleared before the wrappers end: a LogicCall opened and closed by one of their destructors
  // then comes back here only if something was parked anew.
  detail::CallState().parked = false;
  auto gone = std::exchange(Parked(), {});  // a wrapper's end may park or release again
}
std::shared_ptr<IUpdater> Client::Updater() { return S().updater; }

std::string Client::GetPlatformAndChannel() { return "Android" + LoadedCfg().Channel.value_or(""); }

std::optional<std::string> Client::GetBundleVersion() {
  const auto& cfg = LoadedCfg();
  if (cfg.Channel && *cfg.Channel == "Douyin") return cfg.DouyinBundleVersion;
  return Engine::Application::Version();
}

std::string Client::GetPersistentPath() { return Engine::Application::PersistentDataPath() + "/ANDROID"; }

void Client::RemoveTickableAndDispose(const std::shared_ptr<Platform::ITickable>& obj) {
  // Checked here so that the caller gets the exception instead of a later Tick. Null is refused
  // the same way.
  if (!obj || !dynamic_cast<Platform::IDisposable*>(obj.get())) throw std::bad_cast();
  S().list_tickable_2_remove.push_back(obj);
}

void Client::Restart() { Platform::Spawn(RestartAsync()); }

Platform::Task<> Client::RestartAsync() {
  co_await UnloadDll();
  // The client may have been destroyed while the unload was awaited, so it is looked up only now.
  if (Client* c = Instance()) c->Start();
}

Platform::Task<> Client::UnloadDll() {
  // Emptied before the first suspension, so frames that run while the logic's Destroy is awaited
  // do not tick the old entries.
  S().list_tickable.clear();
  S().list_tickable_2_remove.clear();
  // The wrapper stays current until its Destroy has completed, and w holds it across the wait.
  // That reference ends with this block, before the asset package is destroyed.
  if (auto w = S().wrapper) {
    co_await w->Destroy();
    ReplaceWrapper(nullptr);
  }
  AssetPackageWrapper::Destroy();
}

void Client::OnAppPause(bool pause) {
  // With no wrapper the event is dropped, not kept for the next one.
  if (auto w = S().wrapper) w->OnAppPause(pause);
}
void Client::OnAppFocus(bool focus_status) {
  if (auto w = S().wrapper) w->OnAppFocus(focus_status);
}
void Client::ScriptTest() {
  if (auto w = S().wrapper) w->OnTest();
}

const std::vector<std::shared_ptr<Platform::ITickable>>& Client::ListTickable() { return S().list_tickable; }

void Client::ResetProcessState() {
  // Must come before the assignment below, which would not touch CallState: its raw pointer would
  // keep naming the old wrapper, and an open LogicCall would lose the one it is using.
  ReplaceWrapper(nullptr);
  S() = ProcessState{};
}

}  // namespace Tarsk
