/*
 * A small logic module that logs the calls it gets and completes its own creation after a number
 * of updates. Create resets the shared state, starts the remote round and returns a pending task;
 * Update counts frames, drives the round and completes that task; Destroy clears everything. The
 * state is static, not held in Entry, and GetLanguageParam reads it to report progress.
 * DescribeModule binds these methods to the names they are called by.
 */
#include "sample_logic.h"

#include <optional>

#include "engine/log.h"
#include "sample_remote.h"
#include "shell/main/client.h"
#include "shell/updater/updater.h"

namespace SampleLogic {
namespace {

// Replaced as a whole by Create and Destroy, so a field added here is reset with the rest.
struct State {
  int frames = 0;
  float seconds = 0;
  bool created = false;
  std::string table;  // what the sample read from its data table
  std::optional<Platform::TaskCompletionSource<>> create;
  std::unique_ptr<RemoteRound> remote;  // when the configuration centre names a carrier
};
State& S() {
  static State s;
  return s;
}

void Log(const std::string& text) { Engine::Debug::Log("SampleLogic: " + text); }

// What the host's downloaded data holds for the table: its size, empty when there is none.
std::string ReadTable(const std::string& name) {
  // A table that exists but is empty gives "0 bytes", which keeps it distinct from a missing one,
  // reported as an empty string.
  const std::vector<std::uint8_t>* bytes = Tarsk::Client::MapCfg().Find(name);
  return bytes ? std::to_string(bytes->size()) + " bytes" : std::string();
}

// What the configuration centre told the host (its Updater holds the map while the start-up runs).
std::optional<std::string> CCenter(const std::string& key) {
  // The cast gives null both when there is no updater and when it is of another type; either way
  // the key counts as absent.
  auto updater = std::dynamic_pointer_cast<Tarsk::Updater>(Tarsk::Client::Updater());
  std::optional<std::string> value;
  if (!updater || !updater->TryGetCfgCenter(key, value)) return std::nullopt;
  return value;
}

}  // namespace

Platform::Task<> Entry::Create(const Tarsk::CreateParamMap& create_params) {
  // Drops whatever an earlier run left, including its task source and remote round, before
  // anything new is stored.
  S() = State{};
  for (const auto& [key, value] : create_params) Log("create param " + key + "=" + value.value_or("(absent)"));
  S().table = ReadTable(kTableName);
  Log("table " + std::string(kTableName) + ": " + (S().table.empty() ? "(none)" : S().table));
  // DescribeModule builds a new record on each call, so the round shares ownership of one of its
  // own.
  S().remote = RemoteRound::Start(create_params, &CCenter, std::shared_ptr<const Platform::ModuleRecord>(DescribeModule()));
  S().create.emplace();
  return S().create->GetTask();
}

Platform::Task<> Entry::Destroy() {
  // Logged before the reset, which would turn the count to 0.
  Log("destroyed after " + std::to_string(S().frames) + " frames");
  S() = State{};
  return Platform::Task<>::CompletedTask();
}

void Entry::Update(float seconds) {
  auto& s = S();
  ++s.frames;
  s.seconds += seconds;
  if (s.remote) s.remote->Update(seconds);
  // The task from Create completes only here, so Update has to be called while creation is still
  // pending. With kCreateFrames at 3, two updates leave it pending and the third completes it;
  // created then blocks a second SetResult.
  if (!s.created && s.create && s.frames >= kCreateFrames) {
    s.created = true;
    Log("created after " + std::to_string(s.frames) + " frames");
    s.create->SetResult();
  }
}

void Entry::OnConfirmQuit() { Log("OnConfirmQuit"); }
void Entry::OnAppPause(bool pause) { Log(std::string("OnAppPause ") + (pause ? "True" : "False")); }
void Entry::OnAppFocus(bool focus_status) { Log(std::string("OnAppFocus ") + (focus_status ? "True" : "False")); }
void Entry::OnTest() { Log("OnTest"); }
void Entry::OnGuiCreateCom(Engine::GameObject*, Engine::GameObject*, const std::string& script_com_name) {
  Log("OnGuiCreateCom " + script_com_name);
}
void Entry::OnGuiButtonClick(const std::string& view_name, const std::string& button_name, Engine::GameObject*) {
  Log("OnGuiButtonClick " + view_name + " " + button_name);
}
void Entry::OnGuiSliderValueChange(const std::string& view_name, const std::string& silder_name, float value) {
  Log("OnGuiSliderValueChange " + view_name + " " + silder_name + " " + std::to_string(value));
}
void Entry::OnGuiMsg(Engine::GameObject*, const std::string& msg) { Log("OnGuiMsg " + msg); }
void Entry::OnEngineMsg0(Engine::GameObject*, const std::string& msg) { Log("OnEngineMsg0 " + msg); }
void Entry::OnEngineMsg1(Engine::GameObject*, const std::string& msg, const std::any& param1) {
  // Only the presence of a value is logged, since std::any can't be printed without knowing its
  // type.
  Log("OnEngineMsg1 " + msg + (param1.has_value() ? " with a value" : ""));
}

// An unknown key gives an empty string, as does "sample.rpc" without a remote round. The host's
// --wait-report takes empty as not yet answered, whereas "sample.created" answers "False" from the
// start and so ends such a wait early.
std::string Entry::GetLanguageParam(const std::string& key) {
  if (key == "sample.frames") return std::to_string(S().frames);
  if (key == "sample.created") return S().created ? "True" : "False";
  if (key == "sample.table") return S().table;
  if (key == "sample.rpc") return S().remote ? S().remote->Result() : std::string();
  return {};
}

std::unique_ptr<Platform::ModuleRecord> DescribeModule() {
  Platform::ModuleBuilder b("Script", "1.0.0");
  b.Type<Entry>("SampleLogic.Entry")
      .Operation("Create", &Entry::Create)
      .Operation("Destroy", &Entry::Destroy)
      .Operation("Update", &Entry::Update)
      .Operation("OnConfirmQuit", &Entry::OnConfirmQuit)
      .Operation("OnAppPause", &Entry::OnAppPause)
      .Operation("OnAppFocus", &Entry::OnAppFocus)
      .Operation("OnTest", &Entry::OnTest)
      .Operation("OnGuiCreateCom", &Entry::OnGuiCreateCom)
      .Operation("OnGuiButtonClick", &Entry::OnGuiButtonClick)
      .Operation("OnGuiSliderValueChange", &Entry::OnGuiSliderValueChange)
      .Operation("OnGuiMsg", &Entry::OnGuiMsg)
      .Operation("OnEngineMsg0", &Entry::OnEngineMsg0)
      .Operation("OnEngineMsg1", &Entry::OnEngineMsg1)
      .Operation("GetLanguageParam", &Entry::GetLanguageParam);
  DescribeRemote(b);
  return b.Build();
}

}  // namespace SampleLogic

TARSK_MODULE(SampleLogic::DescribeModule)
