// Event bus broadcast cost against a plain loop over std::function doing the same calls.
// Each broadcast takes an event from the pool (GenEvent), fills it and dispatches it to N member
// callables; the reference fills one event and calls N std::function objects that call the same
// members. Allocations are counted in the timed loop by the replaced global operator new.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "entity/event/event_context.h"

#include "counting_new.h"

namespace {
std::atomic<std::uint64_t>& g_allocations = Bench::g_allocations;
}  // namespace

namespace {

struct EvTick : Tarsk::Event {
  int Value = 0;
};

struct Handler {
  __attribute__((noinline)) void OnTick(EvTick& ev) { sum += ev.Value; }
  long sum = 0;
};

// A handler owned by a shared_ptr, as components are: member bindings on it are weak (the object is
// kept alive during each call and skipped once gone).
struct SharedHandler : std::enable_shared_from_this<SharedHandler> {
  __attribute__((noinline)) void OnTick(EvTick& ev) { sum += ev.Value; }
  long sum = 0;
};

class HandlerListener : public Tarsk::EventListener {
 public:
  __attribute__((noinline)) void HandleEvent(Tarsk::Event& ev) override { sum += static_cast<EvTick&>(ev).Value; }
  long sum = 0;
};

void ReportAllocations(benchmark::State& state, std::size_t before) {
  std::size_t allocations = g_allocations.load() - before;
  state.counters["allocs_per_op"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}

// The same lambdas as the plain loop.
void BM_BusLambdas(benchmark::State& state) {
  Tarsk::EventContext bus;
  std::vector<Handler> handlers(static_cast<std::size_t>(state.range(0)));
  for (auto& h : handlers) bus.ListenEvent<EvTick>([&h](EvTick& ev) { h.OnTick(ev); });
  for (int i = 0; i < 4; ++i) bus.GenEvent<EvTick>().Broadcast();  // warm the pool
  int i = 0;
  std::size_t before = g_allocations.load();
  for (auto _ : state) {
    EvTick& ev = bus.GenEvent<EvTick>();
    ev.Value = ++i;
    ev.Broadcast();
  }
  ReportAllocations(state, before);
  for (auto& h : handlers) benchmark::DoNotOptimize(h.sum);
}

// Members subscribed directly: ListenEvent<T>(obj, &C::Member).
void BM_BusMembers(benchmark::State& state) {
  Tarsk::EventContext bus;
  std::vector<Handler> handlers(static_cast<std::size_t>(state.range(0)));
  for (auto& h : handlers) bus.ListenEvent<EvTick>(&h, &Handler::OnTick);
  for (int i = 0; i < 4; ++i) bus.GenEvent<EvTick>().Broadcast();
  int i = 0;
  std::size_t before = g_allocations.load();
  for (auto _ : state) {
    EvTick& ev = bus.GenEvent<EvTick>();
    ev.Value = ++i;
    ev.Broadcast();
  }
  ReportAllocations(state, before);
  for (auto& h : handlers) benchmark::DoNotOptimize(h.sum);
}

// Members known at compile time: ListenEvent<&C::Member>(obj).
void BM_BusStaticMembers(benchmark::State& state) {
  Tarsk::EventContext bus;
  std::vector<Handler> handlers(static_cast<std::size_t>(state.range(0)));
  for (auto& h : handlers) bus.ListenEvent<&Handler::OnTick>(&h);
  for (int i = 0; i < 4; ++i) bus.GenEvent<EvTick>().Broadcast();
  int i = 0;
  std::size_t before = g_allocations.load();
  for (auto _ : state) {
    EvTick& ev = bus.GenEvent<EvTick>();
    ev.Value = ++i;
    ev.Broadcast();
  }
  ReportAllocations(state, before);
  for (auto& h : handlers) benchmark::DoNotOptimize(h.sum);
}

// Members of shared-owned objects (weak bindings), subscribed as ListenEvent<T>(obj, &C::Member).
void BM_BusWeakMembers(benchmark::State& state) {
  Tarsk::EventContext bus;
  std::vector<std::shared_ptr<SharedHandler>> handlers;
  for (int n = 0; n < state.range(0); ++n) {
    handlers.push_back(std::make_shared<SharedHandler>());
    bus.ListenEvent<EvTick>(handlers.back().get(), &SharedHandler::OnTick);
  }
  for (int i = 0; i < 4; ++i) bus.GenEvent<EvTick>().Broadcast();
  int i = 0;
  std::size_t before = g_allocations.load();
  for (auto _ : state) {
    EvTick& ev = bus.GenEvent<EvTick>();
    ev.Value = ++i;
    ev.Broadcast();
  }
  ReportAllocations(state, before);
  for (auto& h : handlers) benchmark::DoNotOptimize(h->sum);
}

// Members wrapped in a Delegate<void(T&)> first (one more indirection per call).
void BM_BusMemberDelegates(benchmark::State& state) {
  Tarsk::EventContext bus;
  std::vector<Handler> handlers(static_cast<std::size_t>(state.range(0)));
  for (auto& h : handlers) bus.ListenEvent<EvTick>(Tarsk::Delegate<void(EvTick&)>(&h, &Handler::OnTick));
  for (int i = 0; i < 4; ++i) bus.GenEvent<EvTick>().Broadcast();  // warm the pool
  int i = 0;
  std::size_t before = g_allocations.load();
  for (auto _ : state) {
    EvTick& ev = bus.GenEvent<EvTick>();
    ev.Value = ++i;
    ev.Broadcast();
  }
  ReportAllocations(state, before);
  for (auto& h : handlers) benchmark::DoNotOptimize(h.sum);
}

void BM_BusListeners(benchmark::State& state) {
  Tarsk::EventContext bus;
  std::vector<std::shared_ptr<HandlerListener>> listeners;
  for (int n = 0; n < state.range(0); ++n) {
    listeners.push_back(std::make_shared<HandlerListener>());
    bus.ListenEvent<EvTick>(listeners.back());
  }
  for (int i = 0; i < 4; ++i) bus.GenEvent<EvTick>().Broadcast();
  int i = 0;
  std::size_t before = g_allocations.load();
  for (auto _ : state) {
    EvTick& ev = bus.GenEvent<EvTick>();
    ev.Value = ++i;
    ev.Broadcast();
  }
  ReportAllocations(state, before);
  for (auto& l : listeners) benchmark::DoNotOptimize(l->sum);
}

void BM_PlainLoop(benchmark::State& state) {
  std::vector<Handler> handlers(static_cast<std::size_t>(state.range(0)));
  std::vector<std::function<void(EvTick&)>> calls;
  for (auto& h : handlers) calls.push_back([&h](EvTick& ev) { h.OnTick(ev); });
  EvTick ev;
  int i = 0;
  std::size_t before = g_allocations.load();
  for (auto _ : state) {
    ev.Value = ++i;
    for (auto& call : calls) call(ev);
    benchmark::ClobberMemory();
  }
  ReportAllocations(state, before);
  for (auto& h : handlers) benchmark::DoNotOptimize(h.sum);
}

// Keeps every run's time per iteration to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      auto [it, fresh] = times.emplace(run.run_name.function_name + "/" + run.run_name.args, run.GetAdjustedRealTime());
      if (!fresh) it->second = std::min(it->second, run.GetAdjustedRealTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  // Repeated runs by default; the ratios use each benchmark's fastest run (the least disturbed one).
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=5";
  bool has_repetitions = false;
  for (int i = 1; i < argc; ++i) has_repetitions |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
  if (!has_repetitions) args.push_back(repetitions.data());
  argc = static_cast<int>(args.size());
  argv = args.data();
  // TARSK_BENCH_ITERATIONS=N runs every benchmark exactly N times: two runs under
  // `valgrind --tool=callgrind` with different N give the instructions per broadcast by difference.
  const char* fixed = std::getenv("TARSK_BENCH_ITERATIONS");
  const benchmark::IterationCount iterations = fixed ? std::strtoll(fixed, nullptr, 10) : 0;
  const std::pair<const char*, void (*)(benchmark::State&)> table[] = {
      {"BM_BusLambdas", BM_BusLambdas},         {"BM_BusMembers", BM_BusMembers},
      {"BM_BusStaticMembers", BM_BusStaticMembers}, {"BM_BusWeakMembers", BM_BusWeakMembers},
      {"BM_BusMemberDelegates", BM_BusMemberDelegates}, {"BM_BusListeners", BM_BusListeners},
      {"BM_PlainLoop", BM_PlainLoop}};
  for (const auto& [name, fn] : table) {
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name, fn)->Arg(0)->Arg(1)->Arg(10)->Arg(100);
    if (iterations > 0) b->Iterations(iterations);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nratio to the plain std::function loop, fastest runs (target at 10 listeners: <= 2.0)\n");
  std::printf("%10s %9s %9s %15s %13s %17s %17s\n", "listeners", "lambdas", "members", "static members",
              "weak members", "member delegates", "listener objects");
  for (const char* n : {"0", "1", "10", "100"}) {
    auto ratio = [&](const char* bench) {
      auto plain = reporter.times.find(std::string("BM_PlainLoop/") + n);
      auto ours = reporter.times.find(std::string(bench) + "/" + n);
      if (plain == reporter.times.end() || ours == reporter.times.end()) return 0.0;
      return ours->second / plain->second;
    };
    std::printf("%10s %9.2f %9.2f %15.2f %13.2f %17.2f %17.2f\n", n, ratio("BM_BusLambdas"), ratio("BM_BusMembers"),
                ratio("BM_BusStaticMembers"), ratio("BM_BusWeakMembers"), ratio("BM_BusMemberDelegates"),
                ratio("BM_BusListeners"));
  }
  benchmark::Shutdown();
  return 0;
}
