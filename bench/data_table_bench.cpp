// QvDataMgr::LoadAllTableFromMemoryDb of a 100,000-row, 6-column table beside a bare
// sqlite3_step loop reading the same cells. Both sides deserialise a private copy of the image.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/data/qv_data_mgr.h"

namespace {

// Times two ways of reading one SQLite table and prints the first's time over the second's.
// Image() builds the database once, and both benchmarks fetch it before their timed loops, so
// building it is not measured. RatioReporter collects times as runs finish, and main prints the
// ratio after the last.
constexpr int kRows = 100000;

// Lets three codes through, because sqlite3_step answers ROW or DONE where other calls answer OK;
// the rest throw with the connection's last message.
void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

const std::vector<std::uint8_t>& Image() {
  static const std::vector<std::uint8_t> image = [] {
    sqlite3* db = nullptr;
    Check(sqlite3_open(":memory:", &db), db);
    Check(sqlite3_exec(db,
                       "CREATE TABLE item (id INTEGER PRIMARY KEY, a INT, b REAL, c TEXT, d INT, e TEXT);"
                       "BEGIN;",
                       nullptr, nullptr, nullptr),
          db);
    sqlite3_stmt* ins = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO item VALUES (?, ?, ?, ?, ?, ?)", -1, &ins, nullptr), db);
    for (int i = 0; i < kRows; ++i) {
      // 7919 and 100003 are both primes, so the names are distinct over all rows and out of id
      // order: i = 13 gives 102947 % 100003 = 2944. The largest product, 99999 * 7919 =
      // 791,892,081, still fits an int.
      const std::string c = "name_" + std::to_string(i * 7919 % 100003);
      const std::string e = "description of row " + std::to_string(i);
      sqlite3_bind_int(ins, 1, i + 1);
      sqlite3_bind_int(ins, 2, i * 31 - 5000);
      sqlite3_bind_double(ins, 3, i * 0.25);
      sqlite3_bind_text(ins, 4, c.c_str(), static_cast<int>(c.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int(ins, 5, i % 17);
      sqlite3_bind_text(ins, 6, e.c_str(), static_cast<int>(e.size()), SQLITE_TRANSIENT);
      Check(sqlite3_step(ins), db);
      // A stepped statement must be reset before it can be bound again.
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    Check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db);
    sqlite3_int64 size = 0;
    // With flags 0 SQLite returns its own allocation, which is copied out and then released with
    // sqlite3_free.
    unsigned char* bytes = sqlite3_serialize(db, "main", &size, 0);
    std::vector<std::uint8_t> out(bytes, bytes + size);
    sqlite3_free(bytes);
    sqlite3_close(db);
    return out;
  }();
  return image;
}

void BM_Ours(benchmark::State& state) {
  const auto& image = Image();
  std::size_t sink = 0;
  for (auto _ : state) {
    const auto blobs = Tarsk::QvDataMgr::LoadAllTableFromMemoryDb("bench", image);
    // at() throws if no table named item came back, so an empty load cannot pass as a fast one.
    sink += blobs.at("item").size();
  }
  benchmark::DoNotOptimize(sink);
  state.counters["rows"] = kRows;
}

void BM_BareStep(benchmark::State& state) {
  const auto& image = Image();
  std::size_t sink = 0;
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // The buffer must come from SQLite's allocator, because FREEONCLOSE hands it to the
    // connection, which frees it. So every iteration needs a fresh copy, and its cost is timed.
    auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(image.size()));
    std::memcpy(copy, image.data(), image.size());
    const auto n = static_cast<sqlite3_int64>(image.size());
    Check(sqlite3_deserialize(db, "main", copy, n, n, SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY), db);
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT * FROM item", -1, &st, nullptr), db);
    const int cols = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < cols; ++c) {
        switch (sqlite3_column_type(st, c)) {
          case SQLITE_INTEGER: sink += static_cast<std::size_t>(sqlite3_column_int(st, c)); break;
          case SQLITE_FLOAT: sink += static_cast<std::size_t>(sqlite3_column_double(st, c)); break;
          case SQLITE_TEXT:
            // The text call comes first so that the byte count is that of the UTF-8 form.
            sqlite3_column_text(st, c);
            sink += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
            break;
          default: break;
        }
      }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  benchmark::DoNotOptimize(sink);
  state.counters["rows"] = kRows;
}

BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareStep)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      // CPU time, the least over repetitions: the machine may be shared.
      auto [it, fresh] = times_.try_emplace(run.run_name.str(), run.GetAdjustedCPUTime());
      if (!fresh) it->second = std::min(it->second, run.GetAdjustedCPUTime());
    }
  }
  void PrintRatio() const {
    // A benchmark left out by a filter has no entry, and then no ratio is printed. Times of 60 ms
    // and 40 ms would print 1.50.
    const auto a = times_.find("BM_Ours"), b = times_.find("BM_BareStep");
    if (a == times_.end() || b == times_.end()) return;
    std::printf("\n100,000 rows x 6 columns, ours / bare sqlite3_step loop: %.2f (target at most 1.5)\n",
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
