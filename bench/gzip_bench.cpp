// Gzip helpers beside zlib's compress2/uncompress at the same level, the folder packer beside
// tar -cz/-xz of the same folder, and the CSV reader beside python3's csv module. The tools run as
// child processes: their times include the process's start-up.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/csv/csv_parser.h"
#include "common/gzip/gzip.h"
#include "common/gzip/gzip_utils.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// The benchmarks fill this through Record, and main reads it through Ratio once they have all run.
// The keys are plain strings spelled out on both sides, so a key changed in only one place makes
// its ratio line vanish without a message.
std::map<std::string, double> g_best;  // best wall seconds per variant

void Record(const std::string& name, double seconds) {
  auto it = g_best.find(name);
  if (it == g_best.end() || seconds < it->second) g_best[name] = seconds;
}

// Text-like bytes (words from a small vocabulary, numbers): compresses about 3:1.
Bytes Data(std::size_t n, std::uint32_t seed) {
  // The count of 16 goes with the & 15 mask below. Change one and the other must follow.
  static const char* const kWords[] = {"alpha", "beta", "gamma", "delta", "level", "gold", "gem", "quest",
                                       "reward", "player", "item", "shop", "0", "17", "256", "4096"};
  Bytes out;
  // A pass starts with at most n - 1 bytes and adds at most 8 (a six-letter word, a separator, a
  // capital), so the overshoot stays within the 16 spare bytes and the vector never reallocates.
  out.reserve(n + 16);
  std::uint32_t x = seed;
  while (out.size() < n) {
    // A linear congruential step in wrapping 32-bit arithmetic: the same seed gives the same bytes
    // on every run. The word is picked from high bits because the low bits of such a generator
    // repeat after short periods.
    x = x * 1664525u + 1013904223u;
    const char* w = kWords[(x >> 24) & 15];
    out.insert(out.end(), w, w + std::strlen(w));
    out.push_back((x >> 8) % 11 == 0 ? '\n' : ' ');
    if ((x >> 12) % 7 == 0) out.push_back(static_cast<std::uint8_t>('A' + (x >> 16) % 26));
  }
  // Cuts the overshoot of the last pass, possibly in the middle of a word.
  out.resize(n);
  return out;
}

// Each size is generated once, with the size as its seed, so both sides of a comparison work on
// identical bytes. Callers may keep the reference, as a std::map does not move its elements when
// others are added.
const Bytes& Input(std::size_t n) {
  static std::map<std::size_t, Bytes> cache;
  auto& b = cache[n];
  if (b.empty()) b = Data(n, static_cast<std::uint32_t>(n));
  return b;
}

template <class F>
double Time(F&& f) {
  // The steady clock is unaffected by changes to the system time. Results leave f through its
  // captures, so whatever the caller destroys later is not timed.
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Whole mebibytes: 52428800 >> 20 is 50, giving "ours compress/50MB". main appends the same "/1MB"
// and "/50MB" by hand, so a new benchmark size needs an entry there too.
std::string Key(const char* what, std::size_t n) { return std::string(what) + "/" + std::to_string(n >> 20) + "MB"; }

void BM_OursCompress(benchmark::State& state) {
  const Bytes& in = Input(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Bytes z;
    const double s = Time([&] { z = Tarsk::GZipUtils::Compress(in); });
    benchmark::DoNotOptimize(z.data());
    // The benchmarks are registered with UseManualTime, so each iteration has to report its own
    // time.
    state.SetIterationTime(s);
    Record(Key("ours compress", in.size()), s);
  }
  // Throughput counts the uncompressed bytes, here and in the decompress benchmarks, which keeps
  // the rates comparable.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void BM_ZlibCompress2(benchmark::State& state) {
  const Bytes& in = Input(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // compressBound is the worst case for this input, so compress2 cannot run out of room. The
    // buffer is allocated and zero-filled before the clock starts.
    Bytes z(compressBound(static_cast<uLong>(in.size())));
    // Goes in as the capacity and comes back as the compressed length, so it has to be set afresh
    // for each iteration.
    uLongf len = static_cast<uLongf>(z.size());
    const double s = Time([&] {
      if (compress2(z.data(), &len, in.data(), static_cast<uLong>(in.size()), Z_DEFAULT_COMPRESSION) != Z_OK) std::abort();
    });
    benchmark::DoNotOptimize(z.data());
    state.SetIterationTime(s);
    Record(Key("zlib compress", in.size()), s);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void BM_OursDecompress(benchmark::State& state) {
  const Bytes& in = Input(static_cast<std::size_t>(state.range(0)));
  const Bytes z = Tarsk::GZipUtils::Compress(in);
  for (auto _ : state) {
    Bytes out;
    const double s = Time([&] { out = Tarsk::GZipUtils::Decompress(z); });
    // Compares the length only; the content is not checked.
    if (out.size() != in.size()) std::abort();
    state.SetIterationTime(s);
    Record(Key("ours decompress", in.size()), s);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void BM_ZlibUncompress(benchmark::State& state) {
  const Bytes& in = Input(static_cast<std::size_t>(state.range(0)));
  Bytes z(compressBound(static_cast<uLong>(in.size())));
  // Shrinks from the bound to the real compressed length. uncompress below is given zlen, not
  // z.size(), which still includes the unused tail.
  uLongf zlen = static_cast<uLongf>(z.size());
  compress2(z.data(), &zlen, in.data(), static_cast<uLong>(in.size()), Z_DEFAULT_COMPRESSION);
  for (auto _ : state) {
    // uncompress is given the exact size in advance; its output buffer is made inside the timing,
    // as ours is
    Bytes out;
    const double s = Time([&] {
      out.resize(in.size());
      uLongf len = static_cast<uLongf>(out.size());
      if (uncompress(out.data(), &len, z.data(), zlen) != Z_OK) std::abort();
    });
    state.SetIterationTime(s);
    Record(Key("zlib decompress", in.size()), s);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

// 2,000 files of 50 KiB (100 MB) in 20 folders.
const fs::path& Tree() {
  // Built on the first call, which the benchmarks make before their timed loops. The process id
  // keeps simultaneous runs apart, and main forms the same name again to delete the folder.
  static const fs::path root = [] {
    fs::path r = fs::temp_directory_path() / ("tarsk_gzip_bench_" + std::to_string(getpid()));
    for (int i = 0; i < 2000; ++i) {
      // Spreads the files evenly, 100 to a folder: file 37 becomes src/d17/f37.txt.
      const fs::path dir = r / "src" / ("d" + std::to_string(i % 20));
      fs::create_directories(dir);
      const Bytes b = Data(50 * 1024, static_cast<std::uint32_t>(i + 1));
      std::ofstream(dir / ("f" + std::to_string(i) + ".txt"), std::ios::binary)
          .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    // The archives go beside src, not inside it, so packing never picks up an earlier archive.
    fs::create_directories(r / "out");
    return r;
  }();
  return root;
}

void Run(const std::string& cmd) {
  if (std::system(cmd.c_str()) != 0) std::abort();
}

void BM_OursPack(benchmark::State& state) {
  const fs::path& r = Tree();
  for (auto _ : state) {
    const double s = Time([&] {
      // The expected count repeats the loop bound in Tree; change them together.
      if (Tarsk::GZip::Compress((r / "src").string(), (r / "out").string(), "a.pak").FileCount != 2000) std::abort();
    });
    state.SetIterationTime(s);
    Record("ours pack", s);
  }
}

void BM_TarCz(benchmark::State& state) {
  const fs::path& r = Tree();
  for (auto _ : state) {
    const double s = Time([&] { Run("tar -czf '" + (r / "out/a.tgz").string() + "' -C '" + (r / "src").string() + "' ."); });
    state.SetIterationTime(s);
    Record("tar pack", s);
  }
}

void BM_OursUnpack(benchmark::State& state) {
  const fs::path& r = Tree();
  // Packs here, untimed, so that this benchmark also works when a filter leaves BM_OursPack out.
  Tarsk::GZip::Compress((r / "src").string(), (r / "out").string(), "a.pak");
  for (auto _ : state) {
    // BM_TarXz unpacks into the same dst, so it is cleared before every run, outside the timing.
    fs::remove_all(r / "dst");
    const double s = Time([&] {
      if (Tarsk::GZip::Decompress((r / "out").string(), (r / "dst").string(), "a.pak").FileCount != 2000) std::abort();
    });
    state.SetIterationTime(s);
    Record("ours unpack", s);
  }
}

void BM_TarXz(benchmark::State& state) {
  const fs::path& r = Tree();
  Run("tar -czf '" + (r / "out/a.tgz").string() + "' -C '" + (r / "src").string() + "' .");
  for (auto _ : state) {
    fs::remove_all(r / "dst");
    // tar's -C needs a folder that already exists.
    fs::create_directories(r / "dst");
    const double s = Time([&] { Run("tar -xzf '" + (r / "out/a.tgz").string() + "' -C '" + (r / "dst").string() + "'"); });
    state.SetIterationTime(s);
    Record("tar unpack", s);
  }
}

// 50 MB of CSV: rows of ten short fields.
const fs::path& CsvFile() {
  static const fs::path file = [] {
    fs::path f = fs::temp_directory_path() / ("tarsk_csv_bench_" + std::to_string(getpid()) + ".csv");
    std::ofstream out(f, std::ios::binary);
    std::uint32_t x = 7;
    std::size_t written = 0;
    std::string line;
    while (written < 50u << 20) {
      line.clear();
      for (int i = 0; i < 10; ++i) {
        x = x * 1664525u + 1013904223u;
        if (i) line += ',';
        // x >> 28 is 0 to 15, and 6 of those 16 values divide by 3, so roughly three fields in
        // eight are names (name_0 to name_63) and the others numbers from 0 to 4095. None contains
        // a comma or a quote.
        line += (x >> 28) % 3 ? std::to_string(x >> 20) : "name_" + std::to_string(x >> 26);
      }
      line += '\n';
      out << line;
      written += line.size();
    }
    // Leaving the lambda destroys the stream, which flushes and closes the file before anyone
    // reads it.
    return f;
  }();
  return file;
}

void BM_OursCsvRead(benchmark::State& state) {
  const fs::path& f = CsvFile();
  for (auto _ : state) {
    std::size_t rows = 0;
    // The parser is a temporary, so its destruction falls inside the timing as well.
    const double s = Time([&] { rows = Tarsk::CsvParser(f.string()).GetListCsvData().size(); });
    benchmark::DoNotOptimize(rows);
    state.SetIterationTime(s);
    Record("ours csv read", s);
  }
}

void BM_PythonCsvRead(benchmark::State& state) {
  const fs::path& f = CsvFile();
  for (auto _ : state) {
    const double s = Time([&] {
      // csv.reader is lazy; list() makes it parse every row.
      Run("python3 -c \"import csv,sys; rows=list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8'), "
          "quoting=csv.QUOTE_NONE))\" '" + f.string() + "'");
    });
    state.SetIterationTime(s);
    Record("python csv read", s);
  }
}

BENCHMARK(BM_ZlibCompress2)->Arg(1 << 20)->Arg(50 << 20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OursCompress)->Arg(1 << 20)->Arg(50 << 20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ZlibUncompress)->Arg(1 << 20)->Arg(50 << 20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OursDecompress)->Arg(1 << 20)->Arg(50 << 20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TarCz)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OursPack)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TarXz)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OursUnpack)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PythonCsvRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OursCsvRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Prints nothing if either side has no time, for example when a filter skipped it. Below 1 means
// ours was faster.
void Ratio(const std::string& ours, const std::string& ref, const char* target) {
  const auto a = g_best.find(ours), b = g_best.find(ref);
  if (a == g_best.end() || b == g_best.end()) return;
  std::printf("ratio %-20s / %-20s (best of runs): %.2fx (target %s)\n", ours.c_str(), ref.c_str(),
              a->second / b->second, target);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const char* n : {"/1MB", "/50MB"}) {
    Ratio(std::string("ours compress") + n, std::string("zlib compress") + n, "at most 1.1x");
    Ratio(std::string("ours decompress") + n, std::string("zlib decompress") + n, "at most 1.1x");
  }
  Ratio("ours pack", "tar pack", "at most 1.5x");
  Ratio("ours unpack", "tar unpack", "at most 1.5x");
  Ratio("ours csv read", "python csv read", "below 1x");
  std::printf("(tar and python3 run as child processes: their times include start-up)\n");
  std::error_code ec;
  // The paths are formed again rather than taken from Tree() and CsvFile(), which would create the
  // data if no benchmark had used it. With an error_code, a path that is missing does not throw.
  fs::remove_all(fs::temp_directory_path() / ("tarsk_gzip_bench_" + std::to_string(getpid())), ec);
  fs::remove(fs::temp_directory_path() / ("tarsk_csv_bench_" + std::to_string(getpid()) + ".csv"), ec);
  return 0;
}
