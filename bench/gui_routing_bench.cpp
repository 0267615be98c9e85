// GUI event routing: a click from GuiComponent.OnButtonClick through the bound entry wrapper
// (AssemblesWrapper.FuncOnGuiButtonClick) to ViewMgr.OnGuiButtonClick and the live view's hook,
// beside a plain std::unordered_map<std::string, View*> lookup plus the virtual call. Each
// iteration is 100,000 clicks. Allocations per click are counted over one extra batch of clicks
// by a counting operator new.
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

namespace {

std::atomic<std::uint64_t> g_allocations{0};

}  // namespace

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kClicks = 100000;

class ShopView : public Tarsk::View {
 public:
  std::uint64_t clicks = 0;
  void HandleEvent(Tarsk::Event&) override {}
  void OnCreate(const std::any&, const Tarsk::ViewCreateParams&) override {}
  void OnDestory() override {}
  void OnGuiButtonClick(const std::string& button_name, Engine::GameObject* go_button) override {
    clicks += button_name.size() + (go_button != nullptr);
  }
};

struct ShopFactory : Tarsk::ViewFactory<ShopView> {
  std::string GetLayerName() override { return "Main"; }
};

// One scene with a live Shop view whose button carries a GuiComponent, and the entry wrapper
// bound to the view manager as a logic module binds it.
struct Scene {
  std::shared_ptr<ShopView> view;
  Tarsk::GuiComponent* button = nullptr;
  std::unique_ptr<Tarsk::ViewMgr> mgr;

  Scene() {
    Engine::ResetEngineState();
    Engine::FrameLoop::SetQueueDrain([] { Platform::MainThreadQueue::Drain(); });
    auto* canvas = Engine::GameObject::Create("Canvas", nullptr, Engine::GameObject::TransformKind::Rect);
    canvas->AddComponent<Engine::Canvas>();
    auto* panel = Engine::GameObject::Create("TranPanel", canvas, Engine::GameObject::TransformKind::Rect);
    Engine::GameObject::Create("Main", panel, Engine::GameObject::TransformKind::Rect);
    auto templates = std::make_shared<Platform::MemoryTemplateSource>();
    templates->Put("Assets/Arts/Ui/Shop", R"({"template": 1, "root": {"name": "Shop", "rect": true,
      "components": [{"type": "GuiView"}],
      "children": [{"name": "BtnBuyTheGoldPack", "rect": true, "components": [{"type": "Button"}, {"type": "GuiComponent"}]}]}})");
    Tarsk::ViewMgr::SetTemplateSource(templates);
    mgr = std::make_unique<Tarsk::ViewMgr>(std::make_shared<Tarsk::EventContext>());
    mgr->Create(nullptr, {});
    Tarsk::ViewMgr::RegViewFactory(std::make_shared<ShopFactory>());
    auto task = Tarsk::ViewMgr::CreateView<ShopView>();
    Platform::MainThreadQueue::Drain();
    view = task.Result();
    Engine::FrameLoop::RunFrame(1.0f / 60);  // starts the GuiComponent: it finds its GuiView
    button = view->Go->GetComponentInChildren<Tarsk::GuiComponent>();
    auto wrapper = std::make_shared<Tarsk::AssemblesWrapper>();
    wrapper->FuncOnGuiButtonClick = [](const std::string& v, const std::string& b, Engine::GameObject* go) {
      Tarsk::ViewMgr::OnGuiButtonClick(v, b, go);
    };
    wrapper->Created = true;
    Tarsk::Client::SetAssemblesWrapper(wrapper);
    if (!button || !button->GuiView()) std::abort();
  }
  ~Scene() {
    Tarsk::Client::SetAssemblesWrapper(nullptr);
    Tarsk::ViewMgr::ResetState();
    Engine::ResetEngineState();
    Platform::MainThreadQueue::Clear();
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_Routing(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state)
    for (int i = 0; i < kClicks; ++i) s.button->OnButtonClick();
  benchmark::DoNotOptimize(s.view->clicks);
}

// The view manager's share alone: ViewMgr.OnGuiButtonClick with the names the component sends.
void BM_ViewMgrOnly(benchmark::State& state) {
  Scene& s = TheScene();
  Engine::GameObject* go = s.button->GetGameObject();
  const std::string& view_name = s.button->GuiView()->Name();
  const std::string& button_name = go->Name();
  for (auto _ : state)
    for (int i = 0; i < kClicks; ++i) Tarsk::ViewMgr::OnGuiButtonClick(view_name, button_name, go);
  benchmark::DoNotOptimize(s.view->clicks);
}

void BM_MapAndVirtualCall(benchmark::State& state) {
  Scene& s = TheScene();
  std::unordered_map<std::string, Tarsk::View*> views{{"Shop", s.view.get()}};
  Engine::GameObject* go = s.button->GetGameObject();
  const std::string& view_name = s.button->GuiView()->Name();
  const std::string& button_name = go->Name();
  // The map escapes, so the lookup cannot be hoisted out of the loop past the virtual call (which
  // could change the map, as a view's hook can change the view manager's).
  Tarsk::View* const* escape = &views.begin()->second;
  benchmark::DoNotOptimize(escape);
  auto* map = &views;
  benchmark::DoNotOptimize(map);
  for (auto _ : state)
    for (int i = 0; i < kClicks; ++i) {
      auto it = map->find(view_name);
      Tarsk::View* v = it->second;
      benchmark::DoNotOptimize(v);
      v->OnGuiButtonClick(button_name, go);
    }
  benchmark::DoNotOptimize(s.view->clicks);
}

BENCHMARK(BM_Routing)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewMgrOnly)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapAndVirtualCall)->Repetitions(5)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      // CPU time, the least over repetitions: the machine may be shared.
      auto [it, fresh] = times_.try_emplace(run.run_name.function_name, run.GetAdjustedCPUTime());
      if (!fresh) it->second = std::min(it->second, run.GetAdjustedCPUTime());
    }
  }
  void PrintRatio() const {
    const auto a = times_.find("BM_Routing"), b = times_.find("BM_MapAndVirtualCall");
    if (a == times_.end() || b == times_.end()) return;
    std::printf("\nclick routing / unordered_map + virtual call: %.2f (target at most 2)\n", a->second / b->second);
    if (const auto c = times_.find("BM_ViewMgrOnly"); c != times_.end())
      std::printf("ViewMgr.OnGuiButtonClick alone / unordered_map + virtual call: %.2f\n", c->second / b->second);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio();
  Scene& s = TheScene();
  const std::uint64_t before = g_allocations.load();
  for (int i = 0; i < kClicks; ++i) s.button->OnButtonClick();
  const std::uint64_t made = g_allocations.load() - before;
  std::printf("allocations per click: %.4f (%llu over %d clicks; target 0)\n", static_cast<double>(made) / kClicks,
              static_cast<unsigned long long>(made), kClicks);
  benchmark::Shutdown();
  return 0;
}
