// Package download from the local test server: our downloader (3 parallel; transfers on the HTTP
// client's thread, completions handed over by the per-frame poll) beside the curl tool fetching
// the same 200 files (50 MB) with --parallel-max 3. Both runs' files are checked (size and MD5).
// The curl tool runs as a child process: its time includes the process's start-up.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/assets/downloader.h"
#include "platform/assets/package_manifest.h"
#include "platform/http/http_client.h"
#include "platform/task/main_thread_queue.h"
#include "testing/assets_package_builder.h"
#include "testing/http_server.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 200;
constexpr std::size_t kTotalBytes = 50u << 20;

// Holds the server and the list of what it serves, with the size and MD5 each download is checked
// against. It is shared by all the benchmarks, so both sides fetch identical content.
struct Fixture {
  Testing::HttpServer server;
  Testing::TempDir dir;
  std::vector<Platform::DownloadFile> files;
  Fixture() {
    // Sizes from 50 KB to ~450 KB, 50 MB in all.
    std::vector<std::size_t> sizes(kFiles);
    std::size_t sum = 0;
    // These are only weights, adding up to 89,600,000; the next loop scales them to the wanted
    // total.
    for (int i = 0; i < kFiles; ++i) sum += sizes[i] = 50000 + static_cast<std::size_t>(i) * 4000;
    std::size_t assigned = 0;
    for (int i = 0; i < kFiles; ++i) {
      // File 0 gets 50000 * 52428800 / 89600000 = 29257 bytes. The division rounds down, so the
      // last file takes whatever is left and the total is exactly kTotalBytes, the figure the
      // throughput is based on.
      sizes[i] = i + 1 < kFiles ? sizes[i] * kTotalBytes / sum : kTotalBytes - assigned;
      assigned += sizes[i];
      std::string content(sizes[i], '\0');
      // A different seed per file gives each its own content, so a file saved under another's name
      // fails the MD5 check.
      std::uint32_t x = 2166136261u ^ static_cast<std::uint32_t>(i);
      for (auto& c : content) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
      const std::string name = "f/" + std::to_string(i) + ".bin";
      server.Put("/pkg/" + name, content);
      Platform::DownloadFile f;
      f.Name = name;
      f.Size = content.size();
      f.MD5 = Platform::Md5Hex(content);
      f.Urls = {server.BaseUrl() + "/pkg/" + name};
      files.push_back(std::move(f));
    }
  }
  // Only the local paths depend on the run. Targets must lie under root/files, because CheckFiles
  // looks there.
  std::vector<Platform::DownloadFile> Targets(const fs::path& root) const {
    auto out = files;
    for (auto& f : out) {
      f.Target = root / "files" / f.Name;
      f.Temp = root / "tmp" / f.Name;
    }
    return out;
  }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

// Counts the calling thread alone: time spent asleep and work done on the HTTP client's thread are
// left out.
double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::map<std::string, double> g_best;  // best wall seconds per variant

// Keeps the lowest time per name, so a run slowed by other load on the machine does not decide the
// ratio.
void Keep(const std::string& name, double seconds) {
  auto it = g_best.find(name);
  if (it == g_best.end() || seconds < it->second) g_best[name] = seconds;
}

// Empty when every file is under root/files with its size and MD5, else what is wrong.
std::string CheckFiles(const fs::path& root) {
  for (const auto& f : Shared().files) {
    const fs::path p = root / "files" / f.Name;
    std::error_code ec;
    // The error_code form returns false for a path it cannot examine, instead of throwing.
    if (!fs::is_regular_file(p, ec)) return f.Name + " is missing";
    const std::string bytes = Testing::ReadFile(p);
    if (bytes.size() != f.Size || Platform::Md5Hex(bytes) != f.MD5) return f.Name + " does not match";
  }
  return {};
}

// fps > 0: frames of 1/fps s, each polling once and draining the queue, then sleeping to the end
// of the frame (the transfers go on meanwhile on the HTTP client's thread).
// fps == 0: frames back to back, each waiting for I/O for at most 1 ms.
void RunOurs(benchmark::State& state, int fps, bool durable, const char* name) {
  auto& fx = Shared();
  double cpu_total = 0;
  long frames_total = 0;
  for (auto _ : state) {
    // The folder, client and downloader are new in each iteration, so no run finds files from the
    // one before. The order matters too: locals are destroyed in reverse, so the downloader goes
    // before the client it points to, and the folder goes last.
    Testing::TempDir out;
    Platform::HttpClient http;
    Platform::DownloaderOptions o;
    o.Durable = durable;
    Platform::ResourceDownloader d(fx.Targets(out.Path()), o, &http);
    std::string error;
    d.OnDownloadError = [&error](const std::string& file, const std::string& e) { error = file + ": " + e; };
    // Taken before BeginDownload, so the cost of starting counts towards the wall time, though not
    // towards the CPU figures.
    const auto start = std::chrono::steady_clock::now();
    auto done = d.BeginDownload();
    auto next = start;
    long frames = 0;
    double cpu = 0;
    while (!done.IsCompleted()) {
      // Brackets just the poll and the drain, the work a game's main thread would do in a frame;
      // the sleep or wait below stays out.
      const double c0 = ThreadCpuSeconds();
      http.Poll();
      Platform::MainThreadQueue::Drain();
      cpu += ThreadCpuSeconds() - c0;
      ++frames;
      if (fps > 0) {
        // Deadlines advance from the start, not from the current time, so delays do not add up: at
        // 60 fps frame k ends 16666 * k microseconds after the start. After a late frame
        // sleep_until returns at once until the schedule is caught up. Completion is noticed only
        // after the sleep, so capped times come out in whole frames.
        next += std::chrono::microseconds(1000000 / fps);
        std::this_thread::sleep_until(next);
      } else {
        http.Wait(1);
      }
    }
    // Stopped before the files are read back and hashed, so checking is not part of the result.
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!done.Result()) state.SkipWithError(("download failed: " + error).c_str());
    if (auto bad = CheckFiles(out.Path()); !bad.empty()) state.SkipWithError(bad.c_str());
    state.SetIterationTime(secs);
    Keep(name, secs);
    cpu_total += cpu;
    frames_total += frames;
  }
  // An average per download, whereas main_cpu_us_per_frame below divides the same CPU total by the
  // number of frames.
  state.counters["poll_cpu_ms"] = benchmark::Counter(cpu_total * 1e3 / static_cast<double>(state.iterations()));
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames_total) / static_cast<double>(state.iterations()));
  // Main-thread CPU per frame: the poll (callbacks, completions) and the queue drain.
  state.counters["main_cpu_us_per_frame"] = benchmark::Counter(cpu_total * 1e6 / static_cast<double>(frames_total));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kTotalBytes));
}

// The last argument is both the key in g_best and the label main prints, so it must be unique and
// must not be "curl".
void BM_Ours_Uncapped(benchmark::State& s) { RunOurs(s, 0, false, "ours_uncapped"); }
void BM_Ours_Uncapped_FlushEachFile(benchmark::State& s) { RunOurs(s, 0, true, "ours_uncapped_flush_each"); }
void BM_Ours_60fps(benchmark::State& s) { RunOurs(s, 60, false, "ours_60fps"); }

void BM_CurlTool(benchmark::State& state) {
  auto& fx = Shared();
  double curl_cpu = 0;
  for (auto _ : state) {
    Testing::TempDir out;
    const fs::path cfg = out.Path() / "curl.cfg";
    {
      // The inner scope closes the stream, so the whole config is written before curl opens it.
      // Each url line is paired with the output line after it, and the outputs go under files/ for
      // CheckFiles.
      std::ofstream c(cfg);
      for (const auto& f : fx.files) c << "url = \"" << f.Urls[0] << "\"\noutput = \"" << (out.Path() / "files" / f.Name).string() << "\"\n";
    }
    const std::string cmd = "curl --parallel --parallel-max 3 --create-dirs --no-progress-meter -K '" + cfg.string() + "' >/dev/null";
    rusage before{}, after{};
    // RUSAGE_CHILDREN adds up every child waited for so far, so one run's share is the difference
    // of two readings. std::system waits for its child, so the second reading includes it.
    getrusage(RUSAGE_CHILDREN, &before);
    const auto start = std::chrono::steady_clock::now();
    const int rc = std::system(cmd.c_str());
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    getrusage(RUSAGE_CHILDREN, &after);
    auto cpu = [](const rusage& r) {
      // User plus system time, in seconds.
      return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
    };
    curl_cpu += cpu(after) - cpu(before);
    if (rc != 0) state.SkipWithError("curl failed");
    if (auto bad = CheckFiles(out.Path()); !bad.empty()) state.SkipWithError(bad.c_str());
    state.SetIterationTime(secs);
    Keep("curl", secs);
  }
  state.counters["curl_cpu_ms"] = benchmark::Counter(curl_cpu * 1e3 / static_cast<double>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kTotalBytes));
}

BENCHMARK(BM_CurlTool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Ours_Uncapped)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Ours_Uncapped_FlushEachFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ours_60fps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  std::printf("BM_CurlTool runs the curl tool as a child process: its time includes the process's start-up.\n");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Without a curl time, as when a filter leaves it out, there is nothing to divide by and no
  // ratios are printed. Above 1 means ours took longer than curl.
  if (auto c = g_best.find("curl"); c != g_best.end()) {
    for (const auto& [name, secs] : g_best)
      if (name != "curl") std::printf("ratio %s / curl (best of runs): %.2fx\n", name.c_str(), secs / c->second);
    std::printf("(the curl time includes its process start-up)\n");
  }
  return 0;
}
