// Physics::Raycast against 1,000 box colliders beside a brute-force slab-test loop over the same
// boxes as flat arrays of world bounds. 256 rays per iteration, aimed at random boxes (about half
// hit), all layers but one in the mask. The ratio of medians (ours / reference) is printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/game_object.h"
#include "engine/physics.h"

namespace {

using Engine::GameObject;
using Engine::Ray;
using Engine::Vector3;

constexpr int kBoxes = 1000;
constexpr int kRays = 256;
constexpr int kMask = ~(1 << 3);

struct Scene {
  std::vector<Vector3> lo, hi;  // world bounds, for the reference
  std::vector<int> layer;
  std::vector<Ray> rays;
};

// 1,000 boxes under ten moved and scaled groups (no rotation), and the rays.
Scene Build() {
  Engine::ResetEngineState();
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pos(-100, 100), size(0.5f, 6), scale(0.5f, 2);
  Scene s;
  std::vector<GameObject*> groups;
  for (int g = 0; g < 10; ++g) {
    auto* group = GameObject::Create("Group");
    group->GetTransform()->SetPosition({pos(rng), pos(rng), pos(rng)});
    const float k = scale(rng);
    group->GetTransform()->SetLocalScale({k, k, k});
    groups.push_back(group);
  }
  for (int i = 0; i < kBoxes; ++i) {
    GameObject* group = groups[std::size_t(i) % groups.size()];
    auto* go = GameObject::Create("Box", group);
    go->GetTransform()->SetLocalPosition({pos(rng), pos(rng), pos(rng)});
    go->SetLayer(int(rng() % 8));
    auto* box = go->AddComponent<Engine::BoxCollider>();
    box->SetSize({size(rng), size(rng), size(rng)});
    const Vector3 world = go->GetTransform()->Position();
    const float k = group->GetTransform()->LocalScale().x;
    const Vector3 half = box->Size() * (0.5f * k);
    s.lo.push_back(world - half);
    s.hi.push_back(world + half);
    s.layer.push_back(go->Layer());
  }
  for (int r = 0; r < kRays; ++r) {
    const Vector3 origin{pos(rng) * 3, pos(rng) * 3, pos(rng) * 3};
    const std::size_t target = rng() % kBoxes;
    Vector3 aim = (s.lo[target] + s.hi[target]) * 0.5f;
    if (r % 2) aim = aim + Vector3{20, -20, 20};  // mostly misses that box
    const Vector3 d = (aim - origin).Normalized();
    s.rays.push_back({origin, d});
  }
  return s;
}

void BM_PhysicsRaycast(benchmark::State& state) {
  Scene s = Build();
  for (auto _ : state) {
    float sum = 0;
    int hits = 0;
    for (const Ray& ray : s.rays)
      if (auto hit = Engine::Physics::Raycast(ray, 1000, kMask)) {
        sum += hit->distance;
        ++hits;
      }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(hits);
  }
  int hits = 0;
  for (const Ray& ray : s.rays) hits += Engine::Physics::Raycast(ray, 1000, kMask) ? 1 : 0;
  state.counters["hits/iter"] = hits;
  Engine::ResetEngineState();
}

// The same test by hand: world bounds in flat arrays, nearest entry, the origin inside is no hit.
void BM_BruteForceSlabs(benchmark::State& state) {
  Scene s = Build();
  Engine::ResetEngineState();
  const std::size_t n = s.lo.size();
  std::vector<float> lo(n * 3), hi(n * 3);
  std::vector<unsigned> bit(n);
  for (std::size_t i = 0; i < n; ++i) {
    lo[3 * i] = s.lo[i].x, lo[3 * i + 1] = s.lo[i].y, lo[3 * i + 2] = s.lo[i].z;
    hi[3 * i] = s.hi[i].x, hi[3 * i + 1] = s.hi[i].y, hi[3 * i + 2] = s.hi[i].z;
    bit[i] = 1u << s.layer[i];
  }
  for (auto _ : state) {
    float sum = 0;
    int hits = 0;
    for (const Ray& ray : s.rays) {
      const float o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
      const float d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
      float inv[3];
      bool flat[3];
      for (int a = 0; a < 3; ++a) {
        inv[a] = 1 / d[a];
        flat[a] = !std::isfinite(inv[a]);
      }
      float best = 1000;
      bool found = false;
      for (std::size_t i = 0; i < n; ++i) {
        if (!(unsigned(kMask) & bit[i])) continue;
        float t0 = 0, t1 = best;
        bool inside = true, miss = false;
        for (int a = 0; a < 3 && !miss; ++a) {
          const float l = lo[3 * i + a], h = hi[3 * i + a];
          if (flat[a]) {
            miss = !(o[a] > l && o[a] < h);
            continue;
          }
          float u = (l - o[a]) * inv[a], v = (h - o[a]) * inv[a];
          if (u > v) std::swap(u, v);
          inside = inside && u < 0;
          t0 = std::max(t0, u);
          t1 = std::min(t1, v);
          miss = t0 > t1;
        }
        if (miss || inside) continue;
        if (!found || t0 < best) {
          best = t0;
          found = true;
        }
      }
      if (found) {
        sum += best;
        ++hits;
      }
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(hits);
  }
}

BENCHMARK(BM_PhysicsRaycast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BruteForceSlabs)->Unit(benchmark::kMicrosecond);

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) times[run.run_name.str()].push_back(run.GetAdjustedRealTime());
    ConsoleReporter::ReportRuns(runs);
  }
  double Median(const std::string& name) {
    auto& v = times[name];
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  std::map<std::string, std::vector<double>> times;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=5";
  bool has_repetitions = false;
  for (int i = 1; i < argc; ++i) has_repetitions |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
  if (!has_repetitions) args.push_back(repetitions.data());
  argc = static_cast<int>(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.Median("BM_PhysicsRaycast"), ref = reporter.Median("BM_BruteForceSlabs");
  std::printf("\nratio to the reference, medians\n");
  std::printf("  Physics::Raycast, 256 rays over 1,000 boxes: %.2f (target <= 1.5)\n", ref > 0 ? ours / ref : 0.0);
  benchmark::Shutdown();
  return 0;
}
