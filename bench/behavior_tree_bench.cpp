// Ticks of a 1,000-node behaviour tree (every composite and decorator kind, leaves with trivial
// callables) beside a hand-written walk of the same shape over plain structs (a switch, no virtual
// calls, no try); and one clock step with 1,000 observers (10% of them removing themselves, and
// coming back, in the step) beside a plain loop over std::vector<std::function<void()>>.
// Allocations are counted in the timed loop by the replaced global operator new.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "common/behavior_tree/behavior_tree.h"
#include "platform/behavior/clock.h"

#include "counting_new.h"

namespace {
// Builds one tree twice, as behaviour nodes and as a flat array of plain structs, and first checks
// that both answer alike tick after tick. The timed functions prepare their data, take a snapshot
// of the allocation counter, run the loop and report the difference per iteration. A console
// reporter keeps the fastest time under each run name, and main looks those names up to print the
// ratios.
std::atomic<std::uint64_t>& g_allocations = Bench::g_allocations;
}  // namespace

namespace {

using namespace Tarsk;
using Code = BehaviorReturnCode;

// Call it after the timed loop, with the counter's value from just before that loop: 1,000
// allocations over 500 iterations give 2.
void ReportAllocations(benchmark::State& state, std::size_t before) {
  std::size_t allocations = g_allocations.load() - before;
  state.counters["allocs_per_op"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}

// ---- the reference: plain structs and a switch
enum class Kind { Leaf, Selector, Sequence, PartialSelector, PartialSequence, StatefulSelector, StatefulSequence,
                  RandomSelector, Counter, Inverter, Random, Timer };

// One struct serves every kind, so a node carries fields its kind does not use. pos keeps a
// partial or stateful node's place between walks.
struct Plain {
  explicit Plain(Kind k, Code c = Code::Success) : kind(k), leaf(c) {}
  Kind kind;
  Code leaf;
  std::vector<int> kids;
  std::size_t pos = 0;
  int counter = 0, max_count = 0, elapsed = 0, wait = 0;
  float probability = 1;
  std::mt19937 random{1};
};

struct PlainTree {
  std::vector<Plain> nodes;
  // Recurses by index into the children. Nodes keep state between walks, so the result depends on
  // how often the tree was walked before.
  Code Walk(int i) {
    Plain& n = nodes[static_cast<std::size_t>(i)];
    switch (n.kind) {
      case Kind::Leaf: return n.leaf;
      case Kind::Selector:
        for (int k : n.kids) {
          Code r = Walk(k);
          if (r == Code::Success || r == Code::Running) return r;
        }
        return Code::Failure;
      case Kind::Sequence: {
        // A Running child does not stop the sequence: the later children are still ticked, and a
        // Failure among them overrides the Running.
        bool running = false;
        for (int k : n.kids) {
          Code r = Walk(k);
          if (r == Code::Failure) return r;
          if (r == Code::Running) running = true;
        }
        return running ? Code::Running : Code::Success;
      }
      case Kind::PartialSelector: {
        // Walks one child per tick. With children Failure and Success, the first tick moves pos to
        // 1 and answers Running, the second answers Success and resets pos.
        if (n.pos >= n.kids.size()) return n.pos = 0, Code::Failure;
        Code r = Walk(n.kids[n.pos]);
        if (r == Code::Failure) return ++n.pos, Code::Running;
        if (r == Code::Success) return n.pos = 0, Code::Success;
        return Code::Running;
      }
      case Kind::PartialSequence: {
        // Two succeeding children take three ticks: Running with pos 1, Running with pos 2, then
        // Success here without walking a child.
        if (n.pos >= n.kids.size()) return n.pos = 0, Code::Success;
        Code r = Walk(n.kids[n.pos]);
        if (r == Code::Success) return ++n.pos, Code::Running;
        if (r == Code::Failure) return n.pos = 0, Code::Failure;
        return Code::Running;
      }
      case Kind::StatefulSelector:
        // Goes on to the next child within the same tick, unlike the partial kinds. Running leaves
        // pos alone, so the next tick resumes at that child.
        for (; n.pos < n.kids.size(); ++n.pos) {
          Code r = Walk(n.kids[n.pos]);
          if (r == Code::Success) return n.pos = 0, r;
          if (r == Code::Running) return r;
        }
        return n.pos = 0, Code::Failure;
      case Kind::StatefulSequence:
        for (; n.pos < n.kids.size(); ++n.pos) {
          Code r = Walk(n.kids[n.pos]);
          if (r == Code::Running) return r;
          if (r == Code::Failure) return n.pos = 0, r;
        }
        return n.pos = 0, Code::Success;
      case Kind::RandomSelector: {
        std::uniform_int_distribution<std::size_t> pick(0, n.kids.size() - 1);
        return Walk(n.kids[pick(n.random)]);
      }
      case Kind::Counter:
        // With max_count 1 the first tick answers Running without touching the child; the second
        // clears the counter and walks it.
        if (n.counter < n.max_count) return ++n.counter, Code::Running;
        n.counter = 0;
        return Walk(n.kids[0]);
      case Kind::Inverter: {
        Code r = Walk(n.kids[0]);
        return r == Code::Failure ? Code::Success : r == Code::Success ? Code::Failure : r;
      }
      case Kind::Random:
        return 0.5f <= n.probability ? Walk(n.kids[0]) : Code::Running;
      case Kind::Timer:
        // One unit per tick, as the callable given to DecoratorTimer returns 1. With wait 2, every
        // second tick walks the child.
        n.elapsed += 1;
        if (n.elapsed < n.wait) return Code::Running;
        n.elapsed = 0;
        return Walk(n.kids[0]);
    }
    return Code::Failure;
  }
};

// One shape, built both ways: a sequence of blocks, each block a sequence of every kind.
struct Both {
  BehaviorTree tree;
  PlainTree plain;
  std::size_t count = 0;

  // Adds the same leaf to both trees and returns the node with its index in plain.nodes. An index
  // stays good while the vector grows, where a pointer would not.
  std::pair<BehaviorNode, int> Leaf(Code c) {
    ++count;
    plain.nodes.push_back(Plain(Kind::Leaf, c));
    BehaviorNode n = c == Code::Success
                         ? std::make_shared<Action1>(tree, [](BehaviorTree&, BehaviorParams&) { return Code::Success; })
                         : std::make_shared<Action1>(tree, [](BehaviorTree&, BehaviorParams&) { return Code::Failure; });
    return {n, static_cast<int>(plain.nodes.size() - 1)};
  }
  template <class T>
  std::pair<BehaviorNode, int> Composite(Kind k, std::vector<std::pair<BehaviorNode, int>> kids) {
    ++count;
    BehaviorNodes nodes;
    Plain p(k);
    for (auto& [n, i] : kids) nodes.push_back(n), p.kids.push_back(i);
    plain.nodes.push_back(std::move(p));
    BehaviorNode n;
    // RandomSelector is constructed with one more argument than the other composites, so the
    // choice is made at compile time.
    if constexpr (std::is_same_v<T, RandomSelector>)
      n = std::make_shared<T>(tree, nodes, 1u);
    else
      n = std::make_shared<T>(tree, nodes);
    return {n, static_cast<int>(plain.nodes.size() - 1)};
  }
  // Gives both sides the same parameters. A kind without a case of its own is built as a timer, so
  // a new decorator kind needs its case here.
  std::pair<BehaviorNode, int> Decorator(Kind k, std::pair<BehaviorNode, int> kid) {
    ++count;
    Plain p(k);
    p.kids.push_back(kid.second);
    BehaviorNode n;
    switch (k) {
      case Kind::Counter: p.max_count = 1, n = std::make_shared<DecoratorCounter>(tree, 1, kid.first); break;
      case Kind::Inverter: n = std::make_shared<DecoratorInverter>(tree, kid.first); break;
      case Kind::Random: n = std::make_shared<DecoratorRandom>(tree, 1.0f, [] { return 0.5f; }, kid.first); break;
      default: p.wait = 2, n = std::make_shared<DecoratorTimer>(tree, [] { return 1; }, 2, kid.first); break;
    }
    plain.nodes.push_back(std::move(p));
    return {n, static_cast<int>(plain.nodes.size() - 1)};
  }
  // Adds 27 nodes: four decorators with a leaf each make 8, six composites with two leaves each
  // make 18, and the enclosing sequence is the last. No child answers Failure, so all ten are
  // ticked. The block succeeds on every sixth tick: counter, timer and partial selector need an
  // even tick, the partial sequence a multiple of three.
  std::pair<BehaviorNode, int> Block() {
    std::vector<std::pair<BehaviorNode, int>> kids{
        Decorator(Kind::Inverter, Leaf(Code::Failure)),
        Decorator(Kind::Counter, Leaf(Code::Success)),
        Decorator(Kind::Timer, Leaf(Code::Success)),
        Decorator(Kind::Random, Leaf(Code::Success)),
        Composite<Selector>(Kind::Selector, {Leaf(Code::Failure), Leaf(Code::Success)}),
        Composite<PartialSequence>(Kind::PartialSequence, {Leaf(Code::Success), Leaf(Code::Success)}),
        Composite<PartialSelector>(Kind::PartialSelector, {Leaf(Code::Failure), Leaf(Code::Success)}),
        Composite<StatefulSequence>(Kind::StatefulSequence, {Leaf(Code::Success), Leaf(Code::Success)}),
        Composite<StatefulSelector>(Kind::StatefulSelector, {Leaf(Code::Failure), Leaf(Code::Success)}),
        Composite<RandomSelector>(Kind::RandomSelector, {Leaf(Code::Success), Leaf(Code::Success)}),
    };
    return Composite<Sequence>(Kind::Sequence, kids);
  }
  int top = 0;
  // Adds blocks while another block and the root still fit in 1,000: 37 blocks make 999 nodes, and
  // the root sequence is the last one.
  Both() {
    std::vector<std::pair<BehaviorNode, int>> blocks;
    while (count + 27 + 1 <= 1000) blocks.push_back(Block());
    auto root = Composite<Sequence>(Kind::Sequence, blocks);
    tree.setRoot(root.first);  // the wrapping root selector is one more node
    top = root.second;
  }
};

void BM_TreeTick(benchmark::State& state) {
  Both both;
  // Taken after the build, so the allocations of the nodes stay out of the count.
  std::size_t before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(both.tree.Behave());
  ReportAllocations(state, before);
  state.counters["nodes"] = static_cast<double>(both.count + 1);
}
BENCHMARK(BM_TreeTick);

void BM_PlainWalk(benchmark::State& state) {
  Both both;
  std::size_t before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(both.plain.Walk(both.top));
  ReportAllocations(state, before);
  state.counters["nodes"] = static_cast<double>(both.count);
}
BENCHMARK(BM_PlainWalk);

// ---- clock step
constexpr int kObservers = 1000;
long g_sum = 0;

// An observer that leaves and registers again from inside its own callback. The callback captures
// this, so the object must not move once Join has been called.
struct Rejoiner {
  Platform::Behavior::Clock* clock;
  Platform::Behavior::Clock::Handle handle = 0;
  void Join() {
    handle = clock->AddUpdateObserver([this] {
      g_sum += 1;
      // Remove comes first: Join overwrites handle, and the old registration could then no longer
      // be named.
      clock->RemoveUpdateObserver(handle);
      Join();
    });
  }
};

void BM_ClockStep(benchmark::State& state) {
  Platform::Behavior::Clock clock;
  std::vector<Rejoiner> rejoiners(kObservers / 10, Rejoiner{&clock});
  for (int i = 0; i < kObservers; ++i) {
    // With argument 1, i = 0, 10 and so on up to 990 use rejoiners 0 to 99; with argument 0 all
    // 1,000 are plain observers.
    if (state.range(0) && i % 10 == 0)
      rejoiners[static_cast<std::size_t>(i / 10)].Join();
    else
      clock.AddUpdateObserver([i] { g_sum += i; });
  }
  for (int i = 0; i < 50; ++i) clock.Update(0.016f);  // the lists have reached their capacity
  std::size_t before = g_allocations.load();
  for (auto _ : state) clock.Update(0.016f);
  ReportAllocations(state, before);
  benchmark::DoNotOptimize(g_sum);
}

// The shape exactly: 10% remove themselves in the timed step and are added again outside it
// (manual time around Update only).
struct Leaver {
  Platform::Behavior::Clock* clock;
  Platform::Behavior::Clock::Handle handle = 0;
  // Registers for one callback: that callback removes its own handle, so Join must be called again
  // before the next step.
  void Join() {
    handle = clock->AddUpdateObserver([this] {
      g_sum += 1;
      clock->RemoveUpdateObserver(handle);
    });
  }
};

void BM_ClockStepRemovals(benchmark::State& state) {
  Platform::Behavior::Clock clock;
  std::vector<Leaver> leavers(kObservers / 10, Leaver{&clock});
  for (int i = 0; i < kObservers; ++i) {
    if (i % 10 == 0)
      leavers[static_cast<std::size_t>(i / 10)].Join();
    else
      clock.AddUpdateObserver([i] { g_sum += i; });
  }
  // Returns the seconds spent in Update alone. The leavers are put back after the second clock
  // reading, so the next step again starts with 1,000 observers.
  auto step = [&] {
    auto t0 = std::chrono::steady_clock::now();
    clock.Update(0.016f);
    auto t1 = std::chrono::steady_clock::now();
    for (Leaver& l : leavers) l.Join();
    return std::chrono::duration<double>(t1 - t0).count();
  };
  for (int i = 0; i < 50; ++i) step();
  std::size_t before = g_allocations.load();
  // This time is used because of UseManualTime in the registration, which also puts /manual_time
  // into the run name.
  for (auto _ : state) state.SetIterationTime(step());
  ReportAllocations(state, before);  // the untimed re-adds included
  benchmark::DoNotOptimize(g_sum);
}
BENCHMARK(BM_ClockStepRemovals)->UseManualTime();
BENCHMARK(BM_ClockStep)->Arg(1)->Arg(0);  // with and without the 10% leaving and coming back

void BM_PlainFunctionLoop(benchmark::State& state) {
  std::vector<std::function<void()>> fns;
  for (int i = 0; i < kObservers; ++i) fns.emplace_back([i] { g_sum += i; });
  std::size_t before = g_allocations.load();
  for (auto _ : state)
    for (auto& f : fns) f();
  ReportAllocations(state, before);
  benchmark::DoNotOptimize(g_sum);
}
BENCHMARK(BM_PlainFunctionLoop);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Leaves out aggregates such as mean and median, which arrive as runs too.
      if (run.run_type != Run::RT_Iteration) continue;
      auto [it, fresh] = times.emplace(run.run_name.str(), run.GetAdjustedRealTime());
      if (!fresh) it->second = std::min(it->second, run.GetAdjustedRealTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

// The two walks must agree tick by tick, or the comparison means nothing.
bool SameResults() {
  // A fresh pair, so both sides start from the same state. The 100 ticks cover the six-tick cycle
  // of the blocks sixteen times.
  Both both;
  for (int i = 0; i < 100; ++i)
    if (both.tree.Behave() != both.plain.Walk(both.top)) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!SameResults()) {
    std::fprintf(stderr, "the tree and the plain walk disagree\n");
    return 1;
  }
  std::vector<char*> args(argv, argv + argc);
  // args will hold a pointer into this string, so it has to outlive the benchmark run.
  std::string repetitions = "--benchmark_repetitions=5";
  bool has_repetitions = false;
  // rfind at position 0 tests for a prefix, so a repetition count given by the caller wins.
  for (int i = 1; i < argc; ++i) has_repetitions |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
  if (!has_repetitions) args.push_back(repetitions.data());
  argc = static_cast<int>(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Gives 0 when a filter on the command line left out one of the two.
  auto ratio = [&](const char* ours, const char* ref) {
    auto a = reporter.times.find(ours), b = reporter.times.find(ref);
    return a == reporter.times.end() || b == reporter.times.end() ? 0.0 : a->second / b->second;
  };
  std::printf("\nratios, fastest runs\n");
  std::printf("tree tick / hand-written walk:       %.2f (target <= 2.0)\n", ratio("BM_TreeTick", "BM_PlainWalk"));
  std::printf("clock step / plain std::function loop: %.2f (target <= 1.5)\n",
              ratio("BM_ClockStep/1", "BM_PlainFunctionLoop"));
  std::printf("  10%% removing themselves (re-added untimed): %.2f\n",
              ratio("BM_ClockStepRemovals/manual_time", "BM_PlainFunctionLoop"));
  std::printf("  without removals:                   %.2f\n", ratio("BM_ClockStep/0", "BM_PlainFunctionLoop"));
  benchmark::Shutdown();
  return 0;
}
