// World placement of a 10,000-object hierarchy (depth 8) after its roots move, beside a plain loop
// of the same quaternion and matrix arithmetic over flat arrays; and a graphic raycast at a screen
// point over 1,000 raycast targets beside a brute-force loop of the same rectangle test over flat
// arrays. Ratios of the medians (ours / reference) are printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/event_system.h"
#include "engine/game_object.h"
#include "engine/screen.h"
#include "engine/ui_widgets.h"

namespace {

using Engine::GameObject;
using Engine::Quaternion;
using Engine::Transform;
using Engine::Vector3;

// The running totals are 10, 40, 130, 400, 1,200, 3,000, 6,000 and 10,000. The first entry doubles
// as the number of roots that both hierarchy benchmarks move, and those roots sit at indices 0 to
// 9.
constexpr int kLevels[] = {10, 30, 90, 270, 800, 1800, 3000, 4000};  // 10,000 objects, depth 8

// Parallel arrays: index i is the same object in all four. Both benchmarks build their worlds in a
// single forward pass, which works because a parent's index is lower than its child's.
struct Shape {
  std::vector<int> parent;  // -1 for roots; parents come first
  std::vector<Vector3> pos, euler, scale;
};

// The fixed seed gives both hierarchy benchmarks the same tree and the same local poses, so their
// times can be divided.
Shape MakeShape() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> p(-10, 10), a(-180, 180), s(0.5f, 1.5f);
  Shape shape;
  int level_start = 0, prev_start = 0, prev_count = 0;
  for (int count : kLevels) {
    for (int i = 0; i < count; ++i) {
      // Picks a parent from the level just before. For the third level prev_start is 10 and
      // prev_count is 30, so the parent is one of 10 to 39. On the first level prev_count is 0,
      // which yields -1 and also keeps the modulo from dividing by zero.
      shape.parent.push_back(prev_count ? prev_start + int(rng() % unsigned(prev_count)) : -1);
      // Braces evaluate their elements left to right, so the order of the draws is fixed.
      shape.pos.push_back({p(rng), p(rng), p(rng)});
      shape.euler.push_back({a(rng), a(rng), a(rng)});
      // One factor for all three axes keeps shear out of the matrices, so multiplying quaternions
      // down the tree agrees with multiplying the matrices.
      float u = s(rng);
      shape.scale.push_back({u, u, u});
    }
    // The start of this level must be saved before count is added to it, or the next level would
    // pick its parents from its own range.
    prev_start = level_start;
    prev_count = count;
    level_start += count;
  }
  return shape;
}

// ---- the hierarchy ----

void BM_TransformHierarchy(benchmark::State& state) {
  Engine::ResetEngineState();
  Shape shape = MakeShape();
  std::vector<Transform*> all;
  std::vector<GameObject*> objs;
  for (std::size_t i = 0; i < shape.parent.size(); ++i) {
    // The parent's index is lower than i, so objs already holds it.
    GameObject* go = GameObject::Create("o", shape.parent[i] < 0 ? nullptr : objs[std::size_t(shape.parent[i])]);
    objs.push_back(go);
    Transform* t = go->GetTransform();
    t->SetLocalPosition(shape.pos[i]);
    t->SetLocalEulerAngles(shape.euler[i]);
    t->SetLocalScale(shape.scale[i]);
    all.push_back(t);
  }
  const int roots = kLevels[0];
  float step = 0;
  for (auto _ : state) {
    // The pose changes from pass to pass, so the roots are really moved and not set to the values
    // they already have.
    step += 0.01f;
    for (int r = 0; r < roots; ++r) {
      all[std::size_t(r)]->SetLocalPosition({step, float(r), 0});
      all[std::size_t(r)]->SetLocalRotation(Quaternion::AngleAxis(step * 10, {0, 1, 0}));
    }
    float sum = 0;
    // Creation order puts parents ahead of their children. Reading each transform makes the pass
    // pay for all 10,000 world poses, not just the ten that were set.
    for (Transform* t : all) {
      Vector3 p = t->Position();
      Quaternion q = t->Rotation();
      sum += p.x + p.y + p.z + q.w;
    }
    benchmark::DoNotOptimize(sum);
  }
  Engine::ResetEngineState();
}

// World pose of one object. m is row-major rotation times scale; rot is carried separately because
// the scale in m would have to be divided out to get the rotation back.
struct FlatWorld {
  float m[9];
  Vector3 pos;
  Quaternion rot;
};

// Expects a unit quaternion, as nothing is normalised here. A quarter turn about y has y = w =
// 0.7071, so r[0] = 0, r[2] = 1, r[6] = -1 and r[8] = 0, which takes (1, 0, 0) to (0, 0, -1).
void RotationMatrix(Quaternion q, float r[9]) {
  float x = q.x, y = q.y, z = q.z, w = q.w;
  r[0] = 1 - 2 * (y * y + z * z), r[1] = 2 * (x * y - w * z), r[2] = 2 * (x * z + w * y);
  r[3] = 2 * (x * y + w * z), r[4] = 1 - 2 * (x * x + z * z), r[5] = 2 * (y * z - w * x);
  r[6] = 2 * (x * z - w * y), r[7] = 2 * (y * z + w * x), r[8] = 1 - 2 * (x * x + y * y);
}

void BM_FlatArrays(benchmark::State& state) {
  Shape shape = MakeShape();
  const std::size_t n = shape.parent.size();
  std::vector<Quaternion> rot(n);
  // The Euler angles are converted once, outside the timed loop; inside it just the roots get new
  // rotations.
  for (std::size_t i = 0; i < n; ++i) rot[i] = Quaternion::Euler(shape.euler[i]);
  std::vector<FlatWorld> world(n);
  const int roots = kLevels[0];
  float step = 0;
  for (auto _ : state) {
    step += 0.01f;
    for (int r = 0; r < roots; ++r) {
      shape.pos[std::size_t(r)] = {step, float(r), 0};
      rot[std::size_t(r)] = Quaternion::AngleAxis(step * 10, {0, 1, 0});
    }
    float sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
      float r[9];
      RotationMatrix(rot[i], r);
      const Vector3 s = shape.scale[i];
      // Scale multiplies the columns, which means a point is scaled first and rotated afterwards.
      float l[9] = {r[0] * s.x, r[1] * s.y, r[2] * s.z, r[3] * s.x, r[4] * s.y,
                    r[5] * s.z, r[6] * s.x, r[7] * s.y, r[8] * s.z};
      FlatWorld& w = world[i];
      const Vector3 lp = shape.pos[i];
      if (shape.parent[i] >= 0) {
        // world[parent] was already rewritten in this pass because parents come first. Another
        // order would mix in poses from the pass before.
        const FlatWorld& pw = world[std::size_t(shape.parent[i])];
        for (int a = 0; a < 3; ++a)
          for (int b = 0; b < 3; ++b)
            w.m[a * 3 + b] = pw.m[a * 3] * l[b] + pw.m[a * 3 + 1] * l[3 + b] + pw.m[a * 3 + 2] * l[6 + b];
        // The local position goes through the parent's scaled rotation and is then offset. With a
        // parent matrix of twice the identity at (5, 0, 0), a child at (1, 0, 0) lands at (7, 0,
        // 0).
        w.pos = Vector3{pw.m[0] * lp.x + pw.m[1] * lp.y + pw.m[2] * lp.z, pw.m[3] * lp.x + pw.m[4] * lp.y + pw.m[5] * lp.z,
                        pw.m[6] * lp.x + pw.m[7] * lp.y + pw.m[8] * lp.z} +
                pw.pos;
        w.rot = pw.rot * rot[i];
      } else {
        std::copy(l, l + 9, w.m);
        w.pos = lp;
        w.rot = rot[i];
      }
      // The same four numbers are summed as in the hierarchy benchmark, so both sides read equal
      // results.
      sum += w.pos.x + w.pos.y + w.pos.z + w.rot.w;
    }
    benchmark::DoNotOptimize(sum);
  }
}

// ---- the raycast ----

constexpr int kTargets = 1000;

struct RectCase {
  float cx, cy, w, h;
};

// Seeded alike on each call, so both raycast benchmarks get the same rectangles in the same order.
// Centres lie on the 1080 by 1920 screen; a rectangle near an edge may reach past it.
std::vector<RectCase> MakeRects() {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> x(0, 1080), y(0, 1920), s(20, 200);
  std::vector<RectCase> out;
  for (int i = 0; i < kTargets; ++i) out.push_back({x(rng), y(rng), s(rng), s(rng)});
  return out;
}

const Engine::Vector2 kPoints[] = {{540, 960}, {100, 1800}, {1000, 50}, {300, 700}};

void BM_GraphicRaycast(benchmark::State& state) {
  Engine::ResetEngineState();
  Engine::Screen::SetSize(1080, 1920);
  auto* es = GameObject::Create("EventSystem")->AddComponent<Engine::EventSystem>();
  auto* canvas = GameObject::Create("Canvas", nullptr, GameObject::TransformKind::Rect);
  canvas->AddComponent<Engine::Canvas>();
  canvas->AddComponent<Engine::GraphicRaycaster>();
  for (const RectCase& r : MakeRects()) {
    auto* go = GameObject::Create("t", canvas, GameObject::TransformKind::Rect);
    go->AddComponent<Engine::Image>();
    auto* rt = static_cast<Engine::RectTransform*>(go->GetTransform());
    rt->SetSizeDelta({r.w, r.h});
    rt->SetPosition({r.cx, r.cy, 0});
  }
  Engine::PointerEventData data;
  std::vector<Engine::RaycastResult> results;
  std::size_t hits = 0, k = 0;
  for (auto _ : state) {
    // Cycles through the four points, so one lucky or crowded spot does not decide the time.
    data.position = kPoints[k++ % 4];
    es->RaycastAll(data, results);
    hits += results.size();
  }
  benchmark::DoNotOptimize(hits);
  Engine::ResetEngineState();
}

// The same test over flat arrays: the ray from the screen point meets each target's plane, the
// hit goes through the cached inverse world matrix and is tested against the local rect; hits
// are ordered topmost (latest) first.
void BM_BruteForceRects(benchmark::State& state) {
  // inv is the row-major inverse world matrix. It is the identity for these unrotated, unscaled
  // targets, yet the loop still does the full multiplication.
  struct Flat {
    float inv[9];
    Vector3 pos, normal;
    Engine::Rect rect;
  };
  std::vector<Flat> flat;
  // The local rect starts at minus half its size, so (cx, cy) is the centre: with cx = 500 and w =
  // 100 the target spans 450 to 550 in x.
  for (const RectCase& r : MakeRects())
    flat.push_back({{1, 0, 0, 0, 1, 0, 0, 0, 1}, {r.cx, r.cy, 0}, {0, 0, 1}, {-r.w / 2, -r.h / 2, r.w, r.h}});
  struct Hit {
    int depth;
    float distance;
  };
  std::vector<Hit> hits_out;
  std::size_t hits = 0, k = 0;
  for (auto _ : state) {
    Engine::Vector2 sp = kPoints[k++ % 4];
    // The ray starts far in front of the targets and runs along z. They all lie at z = 0, so t
    // comes out as 100,000.
    Engine::Ray ray{{sp.x, sp.y, -100000.0f}, {0, 0, 1}};
    hits_out.clear();
    for (int i = 0; i < kTargets; ++i) {
      const Flat& f = flat[std::size_t(i)];
      float facing = Vector3::Dot(ray.direction, f.normal);
      // Drops targets seen edge-on or from behind, and keeps the next line from dividing by zero.
      if (facing <= 0) continue;
      float t = Vector3::Dot(f.pos - ray.origin, f.normal) / facing;
      // Written as a negation so that a NaN is rejected along with negative distances.
      if (!(t >= 0)) continue;
      Vector3 d = ray.GetPoint(t) - f.pos;
      Vector3 l{f.inv[0] * d.x + f.inv[1] * d.y + f.inv[2] * d.z, f.inv[3] * d.x + f.inv[4] * d.y + f.inv[5] * d.z,
                f.inv[6] * d.x + f.inv[7] * d.y + f.inv[8] * d.z};
      if (f.rect.Contains({l.x, l.y})) hits_out.push_back({i, t});
    }
    // Depth is the creation index, so hits found as 7, 12, 40 come out as 40, 12, 7.
    std::stable_sort(hits_out.begin(), hits_out.end(), [](const Hit& a, const Hit& b) { return a.depth > b.depth; });
    hits += hits_out.size();
  }
  benchmark::DoNotOptimize(hits);
}

// These function names are also the keys that main looks up in the reporter. If one is renamed
// here alone, its ratio prints as 0.00.
BENCHMARK(BM_TransformHierarchy);
BENCHMARK(BM_FlatArrays);
BENCHMARK(BM_GraphicRaycast);
BENCHMARK(BM_BruteForceRects);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Aggregates such as the mean would otherwise enter the lists as extra samples.
      if (run.run_type != Run::RT_Iteration) continue;
      real[run.run_name.str()].push_back(run.GetAdjustedRealTime());
      cpu[run.run_name.str()].push_back(run.GetAdjustedCPUTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Takes a copy, so sorting leaves the caller's list alone. {3, 1, 2} gives 2, {4, 1, 3, 2} gives
  // 2.5, and an empty list gives 0.
  static double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  std::map<std::string, std::vector<double>> real, cpu;
};

}  // namespace

int main(int argc, char** argv) {
  // Repetitions run interleaved in random order, so the load of a shared machine falls on ours
  // and the reference alike.
  std::vector<char*> args(argv, argv + argc);
  // args keeps pointers into this string and the next one, so both must live as long as argv is
  // used.
  std::string repetitions = "--benchmark_repetitions=9";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  bool has_repetitions = false, has_interleave = false;
  for (int i = 1; i < argc; ++i) {
    // rfind with position 0 tests for a prefix. A flag given on the command line suppresses the
    // default one.
    has_repetitions |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    has_interleave |= std::string(argv[i]).rfind("--benchmark_enable_random_interleaving", 0) == 0;
  }
  if (!has_repetitions) args.push_back(repetitions.data());
  if (!has_interleave) args.push_back(interleave.data());
  argc = static_cast<int>(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Median of ours over median of the reference: 3.0 against 2.0 gives 1.50. A benchmark left out
  // by a filter, or a zero reference, gives 0.0 instead of a division by zero.
  auto ratio = [&](const std::map<std::string, std::vector<double>>& times, const char* ours, const char* ref) {
    auto a = times.find(ours), b = times.find(ref);
    if (a == times.end() || b == times.end()) return 0.0;
    const double r = RatioReporter::Median(b->second);
    return r > 0 ? RatioReporter::Median(a->second) / r : 0.0;
  };
  auto line = [&](const char* what, const char* ours, const char* ref, const char* target) {
    std::printf("  %s: %.2f (CPU time %.2f) (target <= %s)\n", what, ratio(reporter.real, ours, ref),
                ratio(reporter.cpu, ours, ref), target);
  };
  std::printf("\nratios to the reference, medians of the repetitions (wall clock, and CPU time)\n");
  line("hierarchy of 10,000 (depth 8), roots moved, every world position and rotation read", "BM_TransformHierarchy",
       "BM_FlatArrays", "2.0");
  line("graphic raycast over 1,000 targets (RaycastAll, ordered hits)", "BM_GraphicRaycast", "BM_BruteForceRects",
       "1.5");
  benchmark::Shutdown();
  return 0;
}
