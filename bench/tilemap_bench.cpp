// Tile-map containers and neighbourhood lookups beside the standard library doing the same work:
//   Heap:      push then pop 1,000,000 shuffled ints, BinaryHeap beside std::priority_queue;
//   Lookup:    1,000,000 lookups of present int keys, SDictionary beside std::unordered_map;
//   Neighbors: Tile::GetNeighborTiles for every cell of a 64 x 8 x 64 map half filled, beside a
//              std::unordered_map<packed cell, Tile*> doing the same 26 lookups per cell.
// At the end: our CPU time / reference CPU time (targets: 1.3 for the containers, 1.5 for the
// neighbourhoods).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <numeric>
#include <queue>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/engine_state.h"
#include "engine/game_object.h"
#include "tilemap3d/collections/binary_heap.h"
#include "tilemap3d/collections/sdictionary.h"
#include "tilemap3d/tilemap.h"

namespace {

using namespace Tarsk::Tilemap3D;
using Engine::GameObject;
using Engine::Vector3Int;

// Serves both as the number of heap elements and as the number of lookups per pass, since both
// pairs walk the same key list.
constexpr int kN = 1'000'000;

// A permutation of 0 to kN - 1, built once on first use and shared by reference. The fixed seed
// gives both sides of a comparison the same order, and callers fetch it before their timed loop so
// the shuffle is not measured.
const std::vector<int>& Shuffled() {
  static const std::vector<int> v = [] {
    std::vector<int> out(kN);
    std::iota(out.begin(), out.end(), 0);
    std::shuffle(out.begin(), out.end(), std::mt19937(3));
    return out;
  }();
  return v;
}

void Ours_Heap(benchmark::State& state) {
  const auto& keys = Shuffled();
  for (auto _ : state) {
    // Built inside the timed loop, so each iteration also pays for growing the heap from empty;
    // the std version does the same.
    Collections::BinaryHeap<int> h(Collections::EHeapOrderStrategy::MIN);
    for (int k : keys) h.Push(k);
    // The total is 499,999,500,000 for a full drain, too large for 32 bits. Summing also gives the
    // popped values a use, so the optimizer cannot drop them.
    long sum = 0;
    while (!h.Empty()) sum += h.Pop();
    benchmark::DoNotOptimize(sum);
  }
}
void Std_Heap(benchmark::State& state) {
  const auto& keys = Shuffled();
  for (auto _ : state) {
    // std::greater turns the default max-heap into a min-heap, to match EHeapOrderStrategy::MIN
    // above.
    std::priority_queue<int, std::vector<int>, std::greater<int>> q;
    for (int k : keys) q.push(k);
    long sum = 0;
    while (!q.empty()) {
      sum += q.top();
      q.pop();
    }
    benchmark::DoNotOptimize(sum);
  }
}

constexpr int kDictSize = 100'000;
void Ours_Lookup(benchmark::State& state) {
  Collections::SDictionary<int, int> d;
  // Keys are multiples of 7, from 0 to 699,993, so they are spread out rather than consecutive.
  // The fill happens once, outside the timing.
  for (int i = 0; i < kDictSize; ++i) d.Add(i * 7, i);
  const auto& keys = Shuffled();
  for (auto _ : state) {
    long sum = 0;
    for (int k : keys) {
      int v = 0;
      // The modulo folds the million shuffled values onto stored keys, so each key is asked for
      // ten times per pass and none is absent. For k = 250,003 the remainder is 50,003, the key
      // 350,021 and the value 50,003.
      if (d.TryGetValue((k % kDictSize) * 7, v)) sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
}
void Std_Lookup(benchmark::State& state) {
  std::unordered_map<int, int> d;
  for (int i = 0; i < kDictSize; ++i) d.emplace(i * 7, i);
  const auto& keys = Shuffled();
  for (auto _ : state) {
    long sum = 0;
    for (int k : keys) {
      auto it = d.find((k % kDictSize) * 7);
      if (it != d.end()) sum += it->second;
    }
    benchmark::DoNotOptimize(sum);
  }
}

constexpr int kX = 64, kY = 8, kZ = 64;
// Decides from the coordinates alone whether a cell holds a tile, so the three neighbour
// benchmarks get an identical map. Unsigned arithmetic lets the products wrap without undefined
// behaviour. One bit of the hash is the answer: (0, 0, 0) is empty, (0, 1, 0) is filled.
bool Filled(int x, int y, int z) {
  const auto h = (std::uint32_t(x) * 73856093u) ^ (std::uint32_t(y) * 19349663u) ^ (std::uint32_t(z) * 83492791u);
  return (h >> 7) & 1;
}
// A pool of tile objects shared by the cells (TryAddTile stores one tile under many keys): the
// lookups are what is measured, not the engine's object creation.
constexpr int kPool = 256;
std::vector<Tile*> TilePool() {
  std::vector<Tile*> out;
  for (int i = 0; i < kPool; ++i) out.push_back(GameObject::Create("t")->AddComponent<Tile>());
  return out;
}

void Ours_Neighbors(benchmark::State& state) {
  // The library may call this function several times while it settles on an iteration count, so
  // the engine state is reset both before the setup and after the loop. The map and pool pointers
  // are used only between the two resets.
  Engine::ResetEngineState();
  Tilemap* map = GameObject::Create("Map")->AddComponent<Tilemap>();
  const std::vector<Tile*> pool = TilePool();
  int next = 0;
  for (int y = 0; y < kY; ++y)
    for (int z = 0; z < kZ; ++z)
      for (int x = 0; x < kX; ++x)
        if (Filled(x, y, z)) map->TryAddTile({x, y, z}, nullptr, *pool[static_cast<std::size_t>(next++ % kPool)]);
  for (auto _ : state) {
    long found = 0;
    for (int y = 0; y < kY; ++y)
      for (int z = 0; z < kZ; ++z)
        for (int x = 0; x < kX; ++x) {
          // Border cells are queried too, so some of the requested positions lie outside the
          // filled range, such as x = -1.
          auto n = Tile::GetNeighborTiles(*map, nullptr, {x, y, z});
          for (const auto& t : n) found += t.Get() != nullptr;
        }
    benchmark::DoNotOptimize(found);
  }
  Engine::ResetEngineState();
}
// The raw-pointer form of the same neighbourhoods (no handles made).
void OursRaw_Neighbors(benchmark::State& state) {
  Engine::ResetEngineState();
  Tilemap* map = GameObject::Create("Map")->AddComponent<Tilemap>();
  const std::vector<Tile*> pool = TilePool();
  int next = 0;
  for (int y = 0; y < kY; ++y)
    for (int z = 0; z < kZ; ++z)
      for (int x = 0; x < kX; ++x)
        if (Filled(x, y, z)) map->TryAddTile({x, y, z}, nullptr, *pool[static_cast<std::size_t>(next++ % kPool)]);
  // One array is reused for all cells and nothing here clears it, so the count relies on the call
  // writing every slot, empty ones included.
  std::array<Tile*, 27> n;
  for (auto _ : state) {
    long found = 0;
    for (int y = 0; y < kY; ++y)
      for (int z = 0; z < kZ; ++z)
        for (int x = 0; x < kX; ++x) {
          Tile::GetNeighborTiles(*map, nullptr, {x, y, z}, n);
          for (Tile* t : n) found += t != nullptr;
        }
    benchmark::DoNotOptimize(found);
  }
  Engine::ResetEngineState();
}
// Packs 21 bits per axis into one key. The mask keeps a negative coordinate inside its own field:
// x = -1 becomes 0x1FFFFF and cannot spill into another axis or match a cell of the map. Keys stay
// distinct while each coordinate is within -2^20 to 2^20 - 1.
std::uint64_t Pack(int x, int y, int z) {
  return (std::uint64_t(std::uint32_t(x) & 0x1FFFFF) << 42) | (std::uint64_t(std::uint32_t(y) & 0x1FFFFF) << 21) |
         std::uint64_t(std::uint32_t(z) & 0x1FFFFF);
}
void Std_Neighbors(benchmark::State& state) {
  Engine::ResetEngineState();
  std::unordered_map<std::uint64_t, Tile*> map;
  const std::vector<Tile*> pool = TilePool();
  int next = 0;
  for (int y = 0; y < kY; ++y)
    for (int z = 0; z < kZ; ++z)
      for (int x = 0; x < kX; ++x)
        if (Filled(x, y, z)) map.emplace(Pack(x, y, z), pool[static_cast<std::size_t>(next++ % kPool)]);
  for (auto _ : state) {
    long found = 0;
    for (int y = 0; y < kY; ++y)
      for (int z = 0; z < kZ; ++z)
        for (int x = 0; x < kX; ++x) {
          // A fresh vector per cell puts one heap allocation per neighbourhood into the reference
          // time.
          std::vector<Tile*> n(27, nullptr);
          for (int dy = -1; dy <= 1; ++dy)
            for (int dz = -1; dz <= 1; ++dz)
              for (int dx = -1; dx <= 1; ++dx) {
                // The centre is not its own neighbour, which leaves 26 lookups per cell, or
                // 851,968 for the 32,768 cells of one iteration.
                if (!dx && !dy && !dz) continue;
                auto it = map.find(Pack(x + dx, y + dy, z + dz));
                if (it != map.end()) n[static_cast<std::size_t>(Tile::NeighborSlot(dx, dy, dz))] = it->second;
              }
          for (Tile* t : n) found += t != nullptr;
        }
    benchmark::DoNotOptimize(found);
  }
  Engine::ResetEngineState();
}

// The registered names must keep the form side/operation, because RatioReporter splits them at the
// slash to pair the results.
BENCHMARK(Ours_Heap)->Name("Ours/Heap")->Unit(benchmark::kMillisecond);
BENCHMARK(Std_Heap)->Name("Std/Heap")->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_Lookup)->Name("Ours/Lookup")->Unit(benchmark::kMillisecond);
BENCHMARK(Std_Lookup)->Name("Std/Lookup")->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_Neighbors)->Name("Ours/Neighbors")->Unit(benchmark::kMillisecond);
BENCHMARK(Std_Neighbors)->Name("Std/Neighbors")->Unit(benchmark::kMillisecond);
BENCHMARK(OursRaw_Neighbors)->Name("Ours/NeighborsRaw")->Unit(benchmark::kMillisecond);

// Prints the normal console table while collecting CPU times, then pairs the two sides of each
// operation once the runs are over.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Mean, median and other aggregate rows are skipped; only measured runs count.
      if (run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.run_name.str();
      const auto slash = name.find('/');
      // "Ours/Heap" is stored under times_["Heap"]["Ours"]. A new entry starts at 0, which the
      // update below reads as not yet measured.
      double& t = times_[name.substr(slash + 1)][name.substr(0, slash)];
      const double cpu = run.GetAdjustedCPUTime();
      // With repetitions the fastest run is kept.
      t = t == 0 ? cpu : std::min(t, cpu);
    }
  }
  void PrintRatios() const {
    std::printf("\nours / std CPU time (targets: Heap, Lookup 1.3; Neighbors 1.5)\n");
    for (const auto& [op, t] : times_) {
      // A benchmark filter can leave out either side; such an operation is skipped, which also
      // keeps the at() calls below from throwing.
      if (!t.count("Ours")) continue;
      // The raw-pointer form has no std run of its own, so it is measured against Std/Neighbors.
      const std::string ref = op == "NeighborsRaw" ? "Neighbors" : op;
      if (!times_.count(ref) || !times_.at(ref).count("Std")) continue;
      const double std_time = times_.at(ref).at("Std");
      // The adjusted times come in each benchmark's own unit, so the "ms" label holds because all
      // are registered with kMillisecond. A ratio above 1 means ours is slower: 2.6 ms against 2.0
      // ms prints 1.30.
      std::printf("  %-12s ours %8.3f ms, std %8.3f ms, ratio %.2f\n", op.c_str(), t.at("Ours"), std_time,
                  t.at("Ours") / std_time);
    }
  }

 private:
  // Operation, then side ("Ours" or "Std"), then lowest CPU time.
  std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows, so whatever remains is a mistyped argument and ends the
  // program before anything runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
