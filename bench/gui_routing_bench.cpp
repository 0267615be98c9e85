// GUI event routing: a click from GuiComponent.OnButtonClick through the bound entry wrapper
// (AssemblesWrapper.FuncOnGuiButtonClick) to ViewMgr.OnGuiButtonClick and the live view's hook,
// beside a plain std::unordered_map<std::string, View*> holding the same views under the same
// names, looked up for the same clicks, plus the virtual call. With one live view and with twenty
// (clicks go to every view in turn). Each iteration is 100,000 clicks. Allocations per click are
// counted over one extra batch of clicks by a counting operator new.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/engine_state.h"
#include "engine/frame_loop.h"
#include "engine/ui_widgets.h"
#include "platform/task/main_thread_queue.h"
#include "platform/templates/template_source.h"
#include "shell/main/assembles_wrapper.h"
#include "shell/main/client.h"
#include "ui/gui_ext/gui_component.h"
#include "ui/view_mgr.h"

#include "counting_new.h"

namespace {

std::atomic<std::uint64_t>& g_allocations = Bench::g_allocations;
}  // namespace

namespace {

constexpr int kClicks = 100000;

// The names of the views a game keeps live at once (component names: the template, the root and
// the GuiView object carry them).
constexpr const char* kViewNames[] = {"Main",   "Shop",  "Bag",   "Mail",     "FriendList", "DailyTask", "Rank",
                                      "Setting", "Chat", "HeroInfo", "Equip", "SkillTree", "Guild", "Arena",
                                      "SignIn", "Activity", "Recharge", "VipPrivilege", "BattleResult", "Loading"};
constexpr int kMaxViews = static_cast<int>(std::size(kViewNames));

class NamedView : public Tarsk::View {
 public:
  std::uint64_t clicks = 0;
  void HandleEvent(Tarsk::Event&) override {}
  void OnCreate(const std::any&, const Tarsk::ViewCreateParams&) override {}
  void OnDestory() override {}
  void OnGuiButtonClick(const std::string& button_name, Engine::GameObject* go_button) override {
    clicks += button_name.size() + (go_button != nullptr);
  }
};

struct NamedFactory : Tarsk::ViewFactory<> {
  explicit NamedFactory(std::string name) : name(std::move(name)) {}
  std::string GetName() override { return name + "View"; }
  std::string GetComponentName() override { return name; }
  std::string GetLayerName() override { return "Main"; }
  std::shared_ptr<Tarsk::View> CreateView() override { return std::make_shared<NamedView>(); }
  std::string name;
};

// One scene with live views, each with a button carrying a GuiComponent, and the entry wrapper
// bound to the view manager as a logic module binds it. Views are added as the benchmarks ask
// (they run in registration order), never removed.
struct Scene {
  std::vector<std::shared_ptr<NamedView>> views;
  std::vector<Tarsk::GuiComponent*> buttons;
  std::shared_ptr<Platform::MemoryTemplateSource> templates = std::make_shared<Platform::MemoryTemplateSource>();
  std::unique_ptr<Tarsk::ViewMgr> mgr;

  Scene() {
    Engine::ResetEngineState();
    Engine::FrameLoop::SetQueueDrain([] { Platform::MainThreadQueue::Drain(); });
    auto* canvas = Engine::GameObject::Create("Canvas", nullptr, Engine::GameObject::TransformKind::Rect);
    canvas->AddComponent<Engine::Canvas>();
    auto* panel = Engine::GameObject::Create("TranPanel", canvas, Engine::GameObject::TransformKind::Rect);
    Engine::GameObject::Create("Main", panel, Engine::GameObject::TransformKind::Rect);
    Tarsk::ViewMgr::SetTemplateSource(templates);
    mgr = std::make_unique<Tarsk::ViewMgr>(std::make_shared<Tarsk::EventContext>());
    mgr->Create(nullptr, {});
    auto wrapper = std::make_shared<Tarsk::AssemblesWrapper>();
    wrapper->FuncOnGuiButtonClick = [](const std::string& v, const std::string& b, Engine::GameObject* go) {
      Tarsk::ViewMgr::OnGuiButtonClick(v, b, go);
    };
    wrapper->Created = true;
    Tarsk::Client::SetAssemblesWrapper(wrapper);
    Grow(1);  // here, so what it first touches outlives the scene at exit
  }
  ~Scene() {
    Tarsk::Client::SetAssemblesWrapper(nullptr);
    Tarsk::ViewMgr::ResetState();
    Engine::ResetEngineState();
    Platform::MainThreadQueue::Clear();
  }
  void Grow(int count) {
    if (count < static_cast<int>(views.size()) || count > kMaxViews) std::abort();
    while (static_cast<int>(views.size()) < count) {
      const std::string name = kViewNames[views.size()];
      templates->Put("Assets/Arts/Ui/" + name, R"({"template": 1, "root": {"name": ")" + name +
                                                   R"(", "rect": true, "components": [{"type": "GuiView"}],
        "children": [{"name": "Btn)" + name + R"(Confirm", "rect": true, "components": [{"type": "Button"}, {"type": "GuiComponent"}]}]}})");
      Tarsk::ViewMgr::RegViewFactory(std::make_shared<NamedFactory>(name));
      auto task = Tarsk::ViewMgr::CreateViewByName(name + "View", {}, {});
      Platform::MainThreadQueue::Drain();
      auto view = std::dynamic_pointer_cast<NamedView>(task.Result());
      Engine::FrameLoop::RunFrame(1.0f / 60);  // starts the GuiComponent: it finds its GuiView
      auto* button = view ? view->Go->GetComponentInChildren<Tarsk::GuiComponent>() : nullptr;
      if (!button || !button->GuiView() || button->GuiView()->Name() != name) std::abort();
      views.push_back(std::move(view));
      buttons.push_back(button);
    }
  }
  // Which view each click goes to: every view in turn, in a fixed shuffled order.
  std::vector<int> Order() const {
    std::vector<int> order(views.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>((i * 7 + 3) % order.size());
    return order;
  }
  std::uint64_t Clicks() const {
    std::uint64_t n = 0;
    for (const auto& v : views) n += v->clicks;
    return n;
  }
};

Scene& TheScene(int views) {
  static Scene scene;
  scene.Grow(views);
  return scene;
}

void BM_Routing(benchmark::State& state) {
  Scene& s = TheScene(static_cast<int>(state.range(0)));
  const std::vector<int> order = s.Order();
  for (auto _ : state)
    for (int i = 0; i < kClicks;)
      for (int k : order) s.buttons[k]->OnButtonClick(), ++i;
  benchmark::DoNotOptimize(s.Clicks());
}

// The names and objects a click sends, per view.
struct Sent {
  const std::string* view_name;
  const std::string* button_name;
  Engine::GameObject* go;
};
std::vector<Sent> SentBy(const Scene& s) {
  std::vector<Sent> sent;
  for (int k : s.Order()) {
    Engine::GameObject* go = s.buttons[k]->GetGameObject();
    sent.push_back({&s.buttons[k]->GuiView()->Name(), &go->Name(), go});
  }
  return sent;
}

// The view manager's share alone: ViewMgr.OnGuiButtonClick with the names the component sends.
void BM_ViewMgrOnly(benchmark::State& state) {
  Scene& s = TheScene(static_cast<int>(state.range(0)));
  const std::vector<Sent> sent = SentBy(s);
  for (auto _ : state)
    for (int i = 0; i < kClicks;)
      for (const Sent& c : sent) Tarsk::ViewMgr::OnGuiButtonClick(*c.view_name, *c.button_name, c.go), ++i;
  benchmark::DoNotOptimize(s.Clicks());
}

// The same views keyed by the same names in a plain map, looked up in the same order.
void BM_MapAndVirtualCall(benchmark::State& state) {
  Scene& s = TheScene(static_cast<int>(state.range(0)));
  std::unordered_map<std::string, Tarsk::View*> views;
  for (const auto& v : s.views) views.emplace(v->GuiView->Name(), v.get());
  const std::vector<Sent> sent = SentBy(s);
  // The map escapes, so the lookup cannot be hoisted out of the loop past the virtual call (which
  // could change the map, as a view's hook can change the view manager's).
  auto* map = &views;
  benchmark::DoNotOptimize(map);
  for (auto _ : state)
    for (int i = 0; i < kClicks;)
      for (const Sent& c : sent) {
        Tarsk::View* v = map->find(*c.view_name)->second;
        benchmark::DoNotOptimize(v);
        v->OnGuiButtonClick(*c.button_name, c.go);
        ++i;
      }
  benchmark::DoNotOptimize(s.Clicks());
}

// One live view, then twenty (the rows run in this order; the scene only grows).
BENCHMARK(BM_Routing)->Arg(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewMgrOnly)->Arg(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapAndVirtualCall)->Arg(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Routing)->Arg(kMaxViews)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewMgrOnly)->Arg(kMaxViews)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapAndVirtualCall)->Arg(kMaxViews)->Repetitions(5)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      // CPU time, the least over repetitions: the machine may be shared.
      const std::string key = run.run_name.function_name + "/" + run.run_name.args;
      auto [it, fresh] = times_.try_emplace(key, run.GetAdjustedCPUTime());
      if (!fresh) it->second = std::min(it->second, run.GetAdjustedCPUTime());
    }
  }
  void PrintRatios() const {
    std::printf("\n");
    for (const int count : {1, kMaxViews}) {
      const std::string views = std::to_string(count);
      const auto a = times_.find("BM_Routing/" + views), b = times_.find("BM_MapAndVirtualCall/" + views);
      if (a == times_.end() || b == times_.end()) continue;
      std::printf("%s live view(s): click routing / unordered_map + virtual call: %.2f (target at most 2)\n",
                  views.c_str(), a->second / b->second);
      if (const auto c = times_.find("BM_ViewMgrOnly/" + views); c != times_.end())
        std::printf("%s live view(s): ViewMgr.OnGuiButtonClick alone / unordered_map + virtual call: %.2f\n",
                    views.c_str(), c->second / b->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  Scene& s = TheScene(kMaxViews);
  const std::uint64_t before = g_allocations.load();
  for (int i = 0; i < kClicks; ++i) s.buttons[i % kMaxViews]->OnButtonClick();
  const std::uint64_t made = g_allocations.load() - before;
  std::printf("allocations per click: %.4f (%llu over %d clicks; target 0)\n", static_cast<double>(made) / kClicks,
              static_cast<unsigned long long>(made), kClicks);
  benchmark::Shutdown();
  return 0;
}
