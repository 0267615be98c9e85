/*
 * Drives AssemblesWrapper through binding, creation, forwarding and destruction against a module
 * built in the test itself. Logic's static operations append to a shared call log, and MakeModule
 * registers them according to a Shape, so a test can leave one out or give it the wrong signature.
 * The entry's Create stays pending until a test completes it through Logic::create, which lets the
 * pending and finished phases be checked apart. As this state is static, the fixture resets it
 * around each test.
 */
#include "shell/main/assembles_wrapper.h"

#include <gtest/gtest.h>

#include <optional>

#include "engine/log.h"
#include "platform/task/main_thread_queue.h"

namespace {

using Tarsk::AssemblesWrapper;

// Records what the logic saw; the wrapper under test is visible to the logic's operations.
struct Logic {
  static inline std::vector<std::string> calls;
  // Points at the fixture's wrapper, not at the local ones FailedLoads makes, and is null between
  // tests.
  static inline AssemblesWrapper* wrapper = nullptr;
  // Empty until the entry's Create has run, so a test may set the result only after that.
  static inline std::optional<Platform::TaskCompletionSource<>> create;

  static Platform::Task<> Create(const Tarsk::CreateParamMap& p) {
    // Records the parameter count and whether Created was already set: one parameter on a created
    // wrapper gives "Create 1 created".
    calls.push_back("Create " + std::to_string(p.size()) + (wrapper && wrapper->Created ? " created" : ""));
    // A fresh source for every call, as a completion source can be completed only once.
    create.emplace();
    return create->GetTask();
  }
  static Platform::Task<> Destroy() {
    calls.push_back("Destroy");
    return Platform::Task<>::CompletedTask();
  }
  static void Update(float s) { calls.push_back("Update " + std::to_string(s)); }
  // Has a parameter type that does not match the Update binding, to provoke a type error or, next
  // to the real one, a duplicate name.
  static void UpdateInt(int) { calls.push_back("UpdateInt"); }
  static void OnConfirmQuit() { calls.push_back("OnConfirmQuit"); }
  static void OnAppPause(bool p) { calls.push_back(std::string("OnAppPause ") + (p ? "1" : "0")); }
  static void OnAppFocus(bool f) { calls.push_back(std::string("OnAppFocus ") + (f ? "1" : "0")); }
  static void OnTest() { calls.push_back("OnTest"); }
  static void OnGuiCreateCom(Engine::GameObject*, Engine::GameObject*, const std::string& n) {
    calls.push_back("OnGuiCreateCom " + n);
  }
  static void OnGuiButtonClick(const std::string& v, const std::string& b, Engine::GameObject*) {
    calls.push_back("OnGuiButtonClick " + v + " " + b);
  }
  static void OnGuiSliderValueChange(const std::string& v, const std::string& s, float x) {
    calls.push_back("OnGuiSliderValueChange " + v + " " + s + " " + std::to_string(x));
  }
  static void OnGuiMsg(Engine::GameObject*, const std::string& m) { calls.push_back("OnGuiMsg " + m); }
  static void OnEngineMsg0(Engine::GameObject*, const std::string& m) { calls.push_back("OnEngineMsg0 " + m); }
  static void OnEngineMsg1(Engine::GameObject*, const std::string& m, const std::any& a) {
    // any_cast throws unless the value holds exactly an int, so this also shows that the std::any
    // arrives with its type intact.
    calls.push_back("OnEngineMsg1 " + m + " " + std::to_string(std::any_cast<int>(a)));
  }
  static std::string GetLanguageParam(const std::string& k) { return "param:" + k; }
};

// Which entry operations the test entry class has, and how.
struct Shape {
  // The defaults describe a complete, valid entry class; each test names only the flags that
  // differ.
  bool with_create = true;
  bool with_on_test = true;
  bool update_takes_int = false;
  bool duplicate_update = false;
};

Platform::Module MakeModule(Shape s) {
  Platform::ModuleBuilder b("Script", "1.0.0");
  auto t = b.Type<Logic>("Game.Entry");
  if (s.with_create) t.Operation("Create", &Logic::Create);
  t.Operation("Destroy", &Logic::Destroy);
  if (s.update_takes_int)
    t.Operation("Update", &Logic::UpdateInt);
  else
    t.Operation("Update", &Logic::Update);
  // Registers a second operation under the name Update, which makes the wrapper's Create fail.
  if (s.duplicate_update) t.Operation("Update", &Logic::UpdateInt);
  t.Operation("OnConfirmQuit", &Logic::OnConfirmQuit)
      .Operation("OnAppPause", &Logic::OnAppPause)
      .Operation("OnAppFocus", &Logic::OnAppFocus);
  if (s.with_on_test) t.Operation("OnTest", &Logic::OnTest);
  t.Operation("OnGuiCreateCom", &Logic::OnGuiCreateCom)
      .Operation("OnGuiButtonClick", &Logic::OnGuiButtonClick)
      .Operation("OnGuiSliderValueChange", &Logic::OnGuiSliderValueChange)
      .Operation("OnGuiMsg", &Logic::OnGuiMsg)
      .Operation("OnEngineMsg0", &Logic::OnEngineMsg0)
      .Operation("OnEngineMsg1", &Logic::OnEngineMsg1)
      .Operation("GetLanguageParam", &Logic::GetLanguageParam);
  return Platform::Module(b.Build());
}

class AssemblesWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Logic::calls.clear();
    Logic::create.reset();
    Logic::wrapper = &wrapper_;
  }
  void TearDown() override {
    Logic::wrapper = nullptr;
    Logic::create.reset();
    // Keeps work still queued by one test from running during the next.
    Platform::MainThreadQueue::Clear();
  }
  // Sends one event through each forwarder that returns nothing, with fixed values so the expected
  // log can be written out. The null objects are fine because Logic ignores them. GetLanguageParam
  // returns a value, so tests check it separately.
  void ForwardEverything() {
    wrapper_.OnUpdate(0.5f);
    wrapper_.OnAppPause(true);
    wrapper_.OnAppFocus(false);
    wrapper_.OnTest();
    wrapper_.OnConfirmQuit();
    wrapper_.OnGuiCreateCom(nullptr, nullptr, "Com");
    wrapper_.OnGuiButtonClick("View", "Button", nullptr);
    wrapper_.OnGuiSliderValueChange("View", "Slider", 0.25f);
    wrapper_.OnGuiMsg(nullptr, "m");
    wrapper_.OnEngineMsg0(nullptr, "e0");
    wrapper_.OnEngineMsg1(nullptr, "e1", std::any(7));
  }

  AssemblesWrapper wrapper_;
  Engine::LogCapture log_;
};

// Follows a whole life cycle: events arrive while the entry's Create is pending, the task ends
// with the entry's own, and after Destroy nothing gets through.
TEST_F(AssemblesWrapperTest, CreatedBeforeCreateRunsSoEventsReachThePendingLogic) {
  Platform::Task<> task = wrapper_.Create(false, MakeModule({}), "Game.Entry", {{"platform", "Android"}});
  EXPECT_TRUE(wrapper_.Created);
  EXPECT_FALSE(task.IsCompleted());
  ForwardEverything();
  EXPECT_EQ(wrapper_.GetLanguageParam("k"), "param:k");
  EXPECT_EQ(Logic::calls, (std::vector<std::string>{
                              "Create 1 created", "Update 0.500000", "OnAppPause 1", "OnAppFocus 0", "OnTest",
                              "OnConfirmQuit", "OnGuiCreateCom Com", "OnGuiButtonClick View Button",
                              "OnGuiSliderValueChange View Slider 0.250000", "OnGuiMsg m", "OnEngineMsg0 e0",
                              "OnEngineMsg1 e1 7"}));
  // No warning means that every entry operation was found with the right signature.
  EXPECT_EQ(log_.Count(Engine::LogType::Warning), 0u);
  // Completing the entry's source finishes the task held since Create, because the wrapper returns
  // the entry's task itself.
  Logic::create->SetResult();
  EXPECT_TRUE(task.IsCompletedSuccessfully());

  Logic::calls.clear();
  Platform::Task<> destroyed = wrapper_.Destroy();
  EXPECT_TRUE(destroyed.IsCompletedSuccessfully());
  // Created stays true, so the silence checked below comes from the emptied bindings alone.
  EXPECT_TRUE(wrapper_.Created);
  EXPECT_FALSE(wrapper_.FuncOnUpdate);
  ForwardEverything();
  EXPECT_EQ(wrapper_.GetLanguageParam("k"), "");
  EXPECT_EQ(Logic::calls, (std::vector<std::string>{"Destroy"}));
}

// A wrong signature and a missing operation each cost only their own binding; the entry's Create
// still runs and is pending.
TEST_F(AssemblesWrapperTest, OperationsThatDoNotBindWarnAndStayEmpty) {
  Platform::Task<> task = wrapper_.Create(false, MakeModule({.with_on_test = false, .update_takes_int = true}),
                                          "Game.Entry", {});
  EXPECT_FALSE(task.IsCompleted());
  // The warnings come in the order in which Create binds, so Update stands before OnTest.
  EXPECT_EQ(log_.Texts(Engine::LogType::Warning),
            (std::vector<std::string>{"Method [Update] Delegate Type Error", "Method [OnTest] Not Exsit"}));
  Logic::calls.clear();
  wrapper_.OnUpdate(1);
  wrapper_.OnTest();
  // Still bound, so its entry alone in the log shows that the two calls above were dropped.
  wrapper_.OnAppPause(false);
  EXPECT_EQ(Logic::calls, (std::vector<std::string>{"OnAppPause 0"}));
}

TEST_F(AssemblesWrapperTest, FailedLoads) {
  struct Case {
    const char* name;
    Platform::Module module;
    std::string entry;
    bool created;  // whether the failure comes after Created was set
  };
  const Case cases[] = {
      {"absent module", Platform::Module(), "Game.Entry", false},
      {"missing entry class", MakeModule({}), "Game.Other", false},
      {"two operations of one name", MakeModule({.duplicate_update = true}), "Game.Entry", false},
      {"unbound Create", MakeModule({.with_create = false}), "Game.Entry", true},
  };
  for (const auto& c : cases) {
    // A new wrapper for each case, because Created is never cleared and would carry over.
    AssemblesWrapper w;
    Logic::calls.clear();
    Platform::Task<> task = w.Create(false, c.module, c.entry, {});
    EXPECT_TRUE(task.IsFaulted()) << c.name;
    EXPECT_EQ(w.Created, c.created) << c.name;
    // Of these cases only the unbound Create gets past binding, so there Update is bound although
    // the task has failed.
    EXPECT_EQ(static_cast<bool>(w.FuncOnUpdate), c.created) << c.name;
    w.OnUpdate(2);
    // With Create unbound, OnUpdate(2) still reaches the logic and leaves one entry; in the other
    // cases the log stays empty.
    EXPECT_EQ(Logic::calls.size(), c.created ? 1u : 0u) << c.name;
  }
}

TEST_F(AssemblesWrapperTest, DelayedCreateWaitsForOnDelayCreate) {
  EXPECT_TRUE(wrapper_.OnDelayCreate().IsCompletedSuccessfully());  // not delayed: nothing to do
  Platform::Task<> task = wrapper_.Create(true, MakeModule({}), "Game.Entry", {});
  EXPECT_TRUE(task.IsCompletedSuccessfully());
  EXPECT_FALSE(wrapper_.Created);
  // Update is already bound here; the event is dropped only because Created is still false.
  wrapper_.OnUpdate(1);
  EXPECT_TRUE(Logic::calls.empty());
  Platform::Task<> created = wrapper_.OnDelayCreate();
  // The empty parameter map gives the 0, and "created" shows that the flag was set before the
  // entry's Create ran.
  EXPECT_EQ(Logic::calls, (std::vector<std::string>{"Create 0 created"}));
  EXPECT_FALSE(created.IsCompleted());
  Logic::create->SetResult();
  EXPECT_TRUE(created.IsCompletedSuccessfully());
}

}  // namespace
