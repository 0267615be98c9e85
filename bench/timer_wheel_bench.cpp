// Timer wheel against a binary-heap scheduler doing the same work: N periodic timers (spans 16 ms
// to 60 s) advanced in 16 ms frames. Both fire a timer when its expiry is at or before the frame's
// tick, re-arm it at (frame tick + 1 + span) and call the same kind of callback with the elapsed
// seconds. Heap allocations per frame are counted by replacing the global operator new.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <new>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "common/timer/timer_shaft.h"

#include "counting_new.h"

namespace {
std::atomic<std::uint64_t>& gAllocations = Bench::g_allocations;
}  // namespace

namespace {

constexpr std::uint64_t kFrame = 16;
constexpr std::uint64_t kWarmup = 61000;  // every timer has fired at least once

std::vector<std::uint64_t> Spans(std::int64_t n) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<std::uint64_t> span(16, 60000);
  std::vector<std::uint64_t> out(static_cast<std::size_t>(n));
  for (auto& s : out) s = span(rng);
  return out;
}

struct Sink {
  std::uint64_t calls = 0;
  float seconds = 0;
};

void BM_TimerWheel(benchmark::State& state) {
  Tarsk::TimerShaft shaft;
  Sink sink;
  std::vector<Tarsk::QvTimer> timers;
  for (std::uint64_t span : Spans(state.range(0)))
    timers.push_back(Tarsk::TimerShaft::RegisterTimer(span, [&sink](float dt) {
      ++sink.calls;
      sink.seconds += dt;
    }));
  std::uint64_t now = 0;
  for (; now < kWarmup; now += kFrame) shaft.ProcessTimer(now);

  const std::uint64_t calls_before = sink.calls;
  const std::uint64_t allocs_before = gAllocations.load();
  for (auto _ : state) {
    shaft.ProcessTimer(now);
    now += kFrame;
  }
  const auto frames = static_cast<double>(state.iterations());
  state.counters["allocs_per_frame"] = static_cast<double>(gAllocations.load() - allocs_before) / frames;
  state.counters["fires_per_frame"] = static_cast<double>(sink.calls - calls_before) / frames;
  benchmark::DoNotOptimize(sink.seconds);
  for (auto& t : timers) t.Close();
}

// The reference: std::priority_queue ordered by (expiry, arming order).
class HeapScheduler {
 public:
  explicit HeapScheduler(std::size_t capacity) {
    std::vector<Entry> storage;
    storage.reserve(capacity + 1);
    mQueue = Queue(Later{}, std::move(storage));
    mTimers.reserve(capacity);
  }

  void Register(std::uint64_t span, std::function<void(float)> cb) {
    mTimers.push_back({span, mTick, std::move(cb)});
    mQueue.push({mTick, mSeq++, mTimers.size() - 1});
  }

  // Same contract as the wheel: every entry due at or before jeffies fires, seen from jeffies + 1.
  void ProcessTimer(std::uint64_t jeffies) {
    if (jeffies < mTick) return;
    mTick = jeffies + 1;
    while (!mQueue.empty() && mQueue.top().due <= jeffies) {
      const Entry e = mQueue.top();
      mQueue.pop();
      Timer& t = mTimers[e.index];
      const std::uint64_t last = t.last;
      t.last = mTick;
      mQueue.push({mTick + t.span, mSeq++, e.index});
      t.cb(static_cast<float>(static_cast<double>(mTick - last)) / 1000.0f);
    }
  }

 private:
  struct Entry {
    std::uint64_t due;
    std::uint64_t seq;
    std::size_t index;
  };
  struct Later {
    bool operator()(const Entry& a, const Entry& b) const {
      return a.due != b.due ? a.due > b.due : a.seq > b.seq;
    }
  };
  struct Timer {
    std::uint64_t span;
    std::uint64_t last;
    std::function<void(float)> cb;
  };
  using Queue = std::priority_queue<Entry, std::vector<Entry>, Later>;
  Queue mQueue;
  std::vector<Timer> mTimers;
  std::uint64_t mTick = 0;
  std::uint64_t mSeq = 0;
};

void BM_BinaryHeap(benchmark::State& state) {
  const auto spans = Spans(state.range(0));
  HeapScheduler heap(spans.size());
  Sink sink;
  for (std::uint64_t span : spans)
    heap.Register(span, [&sink](float dt) {
      ++sink.calls;
      sink.seconds += dt;
    });
  std::uint64_t now = 0;
  for (; now < kWarmup; now += kFrame) heap.ProcessTimer(now);

  const std::uint64_t calls_before = sink.calls;
  const std::uint64_t allocs_before = gAllocations.load();
  for (auto _ : state) {
    heap.ProcessTimer(now);
    now += kFrame;
  }
  const auto frames = static_cast<double>(state.iterations());
  state.counters["allocs_per_frame"] = static_cast<double>(gAllocations.load() - allocs_before) / frames;
  state.counters["fires_per_frame"] = static_cast<double>(sink.calls - calls_before) / frames;
  benchmark::DoNotOptimize(sink.seconds);
}

BENCHMARK(BM_TimerWheel)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_BinaryHeap)->Arg(1000)->Arg(10000)->Arg(100000);

// Prints the usual table, then heap time / wheel time per size.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With repetitions the median stands for the benchmark, else its single run.
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      const std::string name = run.run_name.str();
      const auto slash = name.find('/');
      auto& slot = mTimes[name.substr(slash + 1)][name.substr(0, slash)];
      if (median || slot.second == false) slot = {run.GetAdjustedRealTime(), median};
    }
  }
  void PrintRatios() const {
    std::printf("\nheap / wheel time per frame (above 1: the wheel is faster)\n");
    for (const auto& [size, times] : mTimes) {
      const auto wheel = times.find("BM_TimerWheel");
      const auto heap = times.find("BM_BinaryHeap");
      if (wheel == times.end() || heap == times.end()) continue;
      std::printf("  %7s timers: wheel %10.1f ns, heap %10.1f ns, ratio %.2f\n", size.c_str(),
                  wheel->second.first, heap->second.first, heap->second.first / wheel->second.first);
    }
  }

 private:
  // size -> benchmark -> {time, from a median}
  std::map<std::string, std::map<std::string, std::pair<double, bool>>> mTimes;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
