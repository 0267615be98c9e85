// 100 coin fly effects at once (1,000 sprites) stepped frame by frame, beside a plain loop that
// evaluates the same timeline by hand for 1,000 other sprites: start delay, out-quad jitter,
// pause, in-sine Catmull-Rom path at even speed (10 samples per segment), in-back scale, and the
// recycling at the end (deactivate, reset, back to a free list). Both write the sprites'
// transforms. Ours is timed as whole frames (the headline: per frame, behaviour walks included) and
// as the frame's tween step alone (the effects' own work). Waves start every 1.9 s; starting one is not timed. Heap allocations during the
// timed frames are counted by replacing the global operator new: from the second wave on (pools
// warm) the fly effects should make none. Ratios (ours / reference, medians) printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/frame_loop.h"
#include "engine/game_object.h"
#include "engine/random.h"
#include "engine/scene_internal.h"
#include "engine/screen.h"
#include "engine/tween.h"
#include "engine/ui_widgets.h"
#include "ui/fly/fly_effects.h"

#include "counting_new.h"

namespace {
std::atomic<std::uint64_t>& gAllocations = Bench::g_allocations;
}  // namespace

namespace {

using Engine::GameObject;
using Engine::Vector2;
using Engine::Vector3;

constexpr int kEffects = 100;
constexpr int kSprites = 10;
constexpr float kDt = 1.0f / 60;
constexpr int kWaveFrames = 114;  // 1.9 s: every sprite of a wave has landed
constexpr auto kRect = GameObject::TransformKind::Rect;

std::map<std::string, double> gAllocsPerFrame;

// Start points spread over the screen; the end is the gold counter.
Vector3 BeginOf(int e) { return {float(60 + (e * 97) % 960), float(200 + (e * 53) % 1400), 0}; }
constexpr Vector3 kEnd{100, 1800, 0};

GameObject* MakeScene() {
  Engine::ResetEngineState();
  Engine::Screen::SetSize(1080, 1920);
  auto* canvas_go = GameObject::Create("Canvas", nullptr, kRect);
  auto* canvas = canvas_go->AddComponent<Engine::Canvas>();
  auto* layer = GameObject::Create("FlyLayer", canvas_go, kRect);
  auto* coin = GameObject::Create("Coin", layer, kRect);
  coin->AddComponent<Engine::Image>();
  auto* ctl = GameObject::Create("FlyController")->AddComponent<Tarsk::UIFlyElementController>();
  ctl->_coinTemplateGo = coin;
  ctl->_canvas = canvas;
  auto* end = GameObject::Create("End", canvas_go, kRect);
  end->GetTransform()->SetPosition(kEnd);
  ctl->_endPosTrans = static_cast<Engine::RectTransform*>(end->GetTransform());
  return layer;
}

// full_frame 1: whole frames (what a game pays per frame); 0: the frame's tween step only (the
// effects' own work).
void BM_FlyEffects(benchmark::State& state) {
  const bool full_frame = state.range(0) != 0;
  MakeScene();
  Engine::Random::InitState(5);
  auto& sys = Tarsk::UIFlyElementSys::Instance();
  auto wave = [&] {
    for (int e = 0; e < kEffects; ++e) sys.PlayFlyCoinEffect(BeginOf(e), false);
  };
  wave();  // the first wave fills the pool
  for (int f = 0; f < kWaveFrames; ++f) Engine::FrameLoop::RunFrame(kDt);
  std::uint64_t allocs = 0, frames = 0;
  int frame = 0;
  for (auto _ : state) {
    if (frame == 0) {
      state.PauseTiming();
      wave();
      state.ResumeTiming();
    }
    const std::uint64_t before = gAllocations.load(std::memory_order_relaxed);
    if (full_frame)
      Engine::FrameLoop::RunFrame(kDt);
    else
      Engine::detail::StepTweens(kDt, kDt);
    allocs += gAllocations.load(std::memory_order_relaxed) - before;
    ++frames;
    frame = (frame + 1) % kWaveFrames;
  }
  gAllocsPerFrame[full_frame ? "full" : "tweens"] = double(allocs) / double(frames ? frames : 1);
  state.counters["allocs/frame"] = double(allocs) / double(frames ? frames : 1);
  Engine::ResetEngineState();
}

// ---- the same timeline by hand ----

struct Point {
  double x, y, z;
};

Point CatmullRom(const Point (&p)[3], int s, double u) {
  auto at = [&](int i) { return p[std::clamp(i, 0, 2)]; };
  const Point a = at(s - 1), b = at(s), c = at(s + 1), d = at(s + 2);
  if (u <= 0) return b;
  if (u >= 1) return c;
  const double t2 = u * u, t3 = t2 * u;
  auto cr = [&](double p0, double p1, double p2, double p3) {
    return 0.5 * ((2 * p1) + (-p0 + p2) * u + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 + (-p0 + 3 * p1 - 3 * p2 + p3) * t3);
  };
  return {cr(a.x, b.x, c.x, d.x), cr(a.y, b.y, c.y, d.y), cr(a.z, b.z, c.z, d.z)};
}

struct HandSprite {
  GameObject* go;
  Vector3 begin, jitter;
  Point pts[3];
  double lengths[21];  // 10 samples per segment, from the start
  float delay, pause;
  bool flying;
};

void PlanPath(HandSprite& s) {
  s.lengths[0] = 0;
  Point prev = s.pts[0];
  for (int seg = 0, k = 1; seg < 2; ++seg)
    for (int j = 1; j <= 10; ++j, ++k) {
      const Point q = CatmullRom(s.pts, seg, j / 10.0);
      s.lengths[k] = s.lengths[k - 1] + std::sqrt((q.x - prev.x) * (q.x - prev.x) + (q.y - prev.y) * (q.y - prev.y) +
                                                  (q.z - prev.z) * (q.z - prev.z));
      prev = q;
    }
}

Vector3 PathAt(const HandSprite& s, float eased) {
  const double total = s.lengths[20];
  const double at = std::clamp(double(eased), 0.0, 1.0) * total;
  if (!(total > 0) || at >= total) return {float(s.pts[2].x), float(s.pts[2].y), float(s.pts[2].z)};
  const int j = int(std::upper_bound(s.lengths, s.lengths + 21, at) - s.lengths) - 1;
  const double len = s.lengths[j + 1] - s.lengths[j];
  const double frac = len > 0 ? (at - s.lengths[j]) / len : 0;
  const Point p = CatmullRom(s.pts, j / 10, ((j % 10) + frac) / 10);
  return {float(p.x), float(p.y), float(p.z)};
}

void BM_HandTimeline(benchmark::State& state) {
  GameObject* layer = MakeScene();
  auto* coin = layer->GetChild(0);
  Engine::Random::InitState(5);
  std::vector<HandSprite> sprites;
  std::vector<GameObject*> free_list;
  for (int i = 0; i < kEffects * kSprites; ++i) {
    GameObject* go = GameObject::Instantiate(*coin, layer);
    go->SetActive(false);
    free_list.push_back(go);
  }
  sprites.reserve(kEffects * kSprites);
  auto wave = [&] {
    sprites.clear();
    for (int e = 0; e < kEffects; ++e) {
      const Vector3 b{BeginOf(e).x - 540, BeginOf(e).y - 960, -100};
      const Vector3 end{kEnd.x - 540, kEnd.y - 960, -100};
      for (int i = 0; i < kSprites; ++i) {
        HandSprite s{};
        s.go = free_list.back();
        free_list.pop_back();
        s.begin = b;
        const Vector2 r = Engine::Random::InsideUnitCircle();
        s.jitter = {b.x + 20 * r.x, b.y + 20 * r.y, -100};
        s.pts[0] = {s.jitter.x, s.jitter.y, s.jitter.z};
        s.pts[1] = {(b.x + end.x) * 0.5, (b.y + end.y) * 0.5, -100};
        s.pts[2] = {end.x, end.y, end.z};
        PlanPath(s);
        s.delay = 2 * 0.02f * float(i);
        s.pause = 2 * 0.015f * float(i);
        s.flying = true;
        Engine::Transform* t = s.go->GetTransform();
        t->SetLocalScale({0.65f, 0.65f, 0.65f});
        t->SetLocalPosition(b);
        s.go->SetActive(true);
        sprites.push_back(s);
      }
    }
  };
  double time = 0;
  int frame = 0;
  for (auto _ : state) {
    if (frame == 0) {
      state.PauseTiming();
      wave();
      time = 0;
      state.ResumeTiming();
    }
    time += kDt;
    for (HandSprite& s : sprites) {
      if (!s.flying) continue;
      const double local = time - s.delay;
      if (local < 0) continue;
      Engine::Transform* t = s.go->GetTransform();
      if (local >= 1.2 + s.pause) {
        s.flying = false;
        s.go->SetActive(false);
        t->SetLocalPosition({});
        t->SetLocalRotation(Engine::Quaternion{});
        t->SetLocalScale(Vector3::One());
        free_list.push_back(s.go);
        continue;
      }
      if (local < 0.2) {
        const float e = Engine::Evaluate(Engine::Ease::OutQuad, float(local / 0.2));
        t->SetLocalPosition(s.begin + (s.jitter - s.begin) * e);
        continue;
      }
      const double fly = local - 0.2 - s.pause;
      if (fly < 0) continue;
      t->SetLocalPosition(PathAt(s, Engine::Evaluate(Engine::Ease::InSine, float(std::min(fly / 0.6, 1.0)))));
      const float k = 0.65f + 0.2f * Engine::Evaluate(Engine::Ease::InBack, float(std::min(fly, 1.0)));
      t->SetLocalScale({k, k, k});
    }
    benchmark::ClobberMemory();
    frame = (frame + 1) % kWaveFrames;
  }
  Engine::ResetEngineState();
}

BENCHMARK(BM_FlyEffects)->Arg(0)->Arg(1);
BENCHMARK(BM_HandTimeline);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // The median of the repetitions when there are some, else the single run.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      const std::string name = run.run_name.str();
      if (median || !medians.contains(name)) times[name] = run.GetAdjustedRealTime();
      if (median) medians.insert(name);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
  std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  // Five repetitions, ours and the reference measured alternately (a loaded machine drifts).
  std::string repetitions = "--benchmark_repetitions=5", interleave = "--benchmark_enable_random_interleaving=true";
  bool has_repetitions = false;
  for (int i = 1; i < argc; ++i) has_repetitions |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
  if (!has_repetitions) args.push_back(repetitions.data());
  args.push_back(interleave.data());
  argc = static_cast<int>(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* ours, const char* ref) {
    auto a = reporter.times.find(ours), b = reporter.times.find(ref);
    return a == reporter.times.end() || b == reporter.times.end() ? 0.0 : a->second / b->second;
  };
  std::printf("\nratios to the reference (medians of the repetitions)\n");
  std::printf("  100 coin effects (1,000 sprites), whole frames / hand-evaluated timeline: %.2f (target <= 3.0)\n",
              ratio("BM_FlyEffects/1", "BM_HandTimeline"));
  std::printf("  the same, the frame's tween step alone: %.2f\n", ratio("BM_FlyEffects/0", "BM_HandTimeline"));
  std::printf("  heap allocations per frame with warm pools: tween step %.2f, whole frame %.2f (target 0)\n",
              gAllocsPerFrame["tweens"], gAllocsPerFrame["full"]);
  benchmark::Shutdown();
  return 0;
}
