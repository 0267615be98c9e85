// Countdown labels: Utils::FormatTmFromSecondToMinute beside std::snprintf("%02d:%02d:%02d") into a
// std::string, over the same spread of second counts (with and without an hours field above 99).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ui/utils.h"

namespace {

// 4,096 entries, a power of two, let the loops wrap the index with a mask. The stride scatters the
// values below 400,000 seconds, just over 111 hours: i = 51 gives 403,869 % 400,000, so 3,869.25,
// or 01:04:29.
std::vector<double> Seconds() {
  std::vector<double> out;
  for (int i = 0; i < 4096; ++i) out.push_back((i * 7919) % 400000 + 0.25);
  return out;
}

void BM_Ours(benchmark::State& state) {
  const std::vector<double> seconds = Seconds();
  std::size_t i = 0;
  for (auto _ : state) {
    std::string label = Tarsk::Utils::FormatTmFromSecondToMinute(seconds[i++ & 4095], true);
    benchmark::DoNotOptimize(label);
  }
}

void BM_Snprintf(benchmark::State& state) {
  const std::vector<double> seconds = Seconds();
  std::size_t i = 0;
  for (auto _ : state) {
    // The cast drops the quarter second before the fields are split.
    const int s = static_cast<int>(seconds[i++ & 4095]);
    char buf[32];
    // %02d is a minimum width, so 363,600 seconds prints as 101:00:00. n is the printed length,
    // which spares the string constructor a scan for the terminator.
    const int n = std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", s / 3600, s % 3600 / 60, s % 60);
    std::string label(buf, static_cast<std::size_t>(n));
    benchmark::DoNotOptimize(label);
  }
}

BENCHMARK(BM_Ours)->Repetitions(5);
BENCHMARK(BM_Snprintf)->Repetitions(5);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Five repetitions also produce aggregate rows, which are not measurements of their own.
      if (run.run_type != Run::RT_Iteration) continue;
      // CPU time, the least over repetitions: the machine may be shared.
      auto [it, fresh] = times_.try_emplace(run.run_name.function_name, run.GetAdjustedCPUTime());
      // The first repetition creates the entry; later ones can just lower it.
      if (!fresh) it->second = std::min(it->second, run.GetAdjustedCPUTime());
    }
  }
  void PrintRatio() const {
    const auto a = times_.find("BM_Ours"), b = times_.find("BM_Snprintf");
    // A filter may have left one side out, and then there is no ratio to print.
    if (a == times_.end() || b == times_.end()) return;
    std::printf("\nFormatTmFromSecondToMinute(hours) / snprintf(\"%%02d:%%02d:%%02d\"): %.2f (target at most 1.5)\n",
                a->second / b->second);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio();
  benchmark::Shutdown();
  return 0;
}
