// KCP over loopback against the Go peer (github.com/xtaci/kcp-go, session mode), side by side:
//   - the Go pair: the library's own client against the same peer (-bench);
//   - our KcpClient with the fixed settings of NetworkClientKcp, ticked unpaced and at 1000 frames
//     per second;
// each measured on median and p99 round trip of 1,000 sequential 100-byte messages and on the
// throughput of 10 MB in messages of one MSS (1,176 bytes) echoed back. Then two of our engines
// over an in-memory link: MB/s and heap allocations per segment once warm.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/kcp/kcp.h"
#include "platform/kcp/kcp_client.h"
#include "rpc/network_client/network_client_kcp.h"
#include "testing/kcp_peer_process.h"

// ---- allocation counting, per thread
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static thread_local std::uint64_t t_allocs = 0;
void* operator new(std::size_t n) {
  ++t_allocs;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

constexpr int Rounds = 1000;
constexpr std::size_t TotalBytes = 10'000'000;
constexpr std::size_t Mss = 1176;

std::map<std::string, double> g_results;

struct Peer {
  Testing::KcpPeerProcess process{Testing::KcpPeerProcess::Mode::Session, 300};
};
Peer& SessionPeer() {
  static Peer peer;
  return peer;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(static_cast<double>(v.size()) * p))];
}

void GoPair(benchmark::State& state) {
  const std::string addr = "127.0.0.1:" + std::to_string(SessionPeer().process.Port());
  for (auto _ : state) {
    const std::string out = Testing::KcpPeerProcess::RunBenchClient(addr, Rounds, static_cast<int>(TotalBytes));
    // "GO rtt_median_us=.. rtt_p99_us=.. throughput_mb_s=.."
    double median = 0, p99 = 0, mbs = 0;
    if (std::sscanf(out.c_str(), "GO rtt_median_us=%lf rtt_p99_us=%lf throughput_mb_s=%lf", &median, &p99, &mbs) != 3) {
      state.SkipWithError(("go client: " + out).c_str());
      return;
    }
    g_results["go.median_us"] = median;
    g_results["go.p99_us"] = p99;
    g_results["go.mb_s"] = mbs;
    state.counters["median_us"] = median;
    state.counters["p99_us"] = p99;
    state.counters["MB/s"] = mbs;
  }
}

// Our client against the same peer; fps 0 ticks unpaced, else sleeps to the next frame.
void Ours(benchmark::State& state) {
  const int fps = static_cast<int>(state.range(0));
  const std::string key = fps == 0 ? "ours.unpaced" : "ours.1000fps";
  const auto frame = fps == 0 ? Clock::duration::zero() : std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / fps;
  for (auto _ : state) {
    Platform::KcpClient client(Tarsk::NetworkClientKcp::Settings());
    std::size_t got_bytes = 0, got_messages = 0;
    bool connected = false;
    Clock::time_point received;  // when the last echo was handed over (not the end of its frame)
    client.OnConnected = [&] { connected = true; };
    client.OnData = [&](std::span<const std::uint8_t> d, Platform::KcpChannel) {
      got_bytes += d.size() + 1;  // with the kind byte: what travelled as one KCP message
      ++got_messages;
      received = Clock::now();
    };
    auto next = Clock::now();
    auto tick = [&] {
      client.Tick();
      if (fps != 0) {
        next += frame;
        std::this_thread::sleep_until(next);
      }
    };
    client.Connect("127.0.0.1", SessionPeer().process.Port());
    while (!connected) tick();

    const Bytes small(99, 0x5a);  // 100 bytes on the KCP channel
    std::vector<double> rtts;
    rtts.reserve(Rounds);
    for (int i = 0; i < Rounds; ++i) {
      const std::size_t want = got_messages + 1;
      const auto start = Clock::now();
      client.Send(small);
      while (got_messages < want) tick();
      rtts.push_back(std::chrono::duration<double, std::micro>(received - start).count());
    }

    const Bytes big(Mss - 1, 0xa5);  // one MSS on the KCP channel
    const std::size_t count = (TotalBytes + Mss - 1) / Mss;
    got_bytes = 0;
    const auto start = Clock::now();
    for (std::size_t i = 0; i < count; ++i) client.Send(big);
    while (got_bytes < count * Mss) tick();
    const double secs = std::chrono::duration<double>(received - start).count();
    const double mbs = static_cast<double>(count * Mss) / 1e6 / secs;
    client.Disconnect();

    g_results[key + ".median_us"] = Percentile(rtts, 0.5);
    g_results[key + ".p99_us"] = Percentile(rtts, 0.99);
    g_results[key + ".mb_s"] = mbs;
    state.counters["median_us"] = g_results[key + ".median_us"];
    state.counters["p99_us"] = g_results[key + ".p99_us"];
    state.counters["MB/s"] = mbs;
  }
}

// Two engines over an in-memory link, 1 ms steps of a manual clock.
void InMemory(benchmark::State& state) {
  std::vector<Bytes> to_a, to_b;  // datagrams in flight; vectors keep their capacity
  std::vector<Bytes> pool;         // datagram buffers, reused
  auto carry = [&pool](std::vector<Bytes>& q, std::span<const std::uint8_t> d) {
    Bytes b;
    if (!pool.empty()) {
      b = std::move(pool.back());
      pool.pop_back();
    } else {
      b.reserve(1200);  // any datagram fits any buffer
    }
    b.assign(d.begin(), d.end());
    q.push_back(std::move(b));
  };
  Platform::Kcp a(1, [&](std::span<const std::uint8_t> d) { carry(to_b, d); });
  Platform::Kcp b(1, [&](std::span<const std::uint8_t> d) { carry(to_a, d); });
  for (Platform::Kcp* k : {&a, &b}) {
    k->SetMtu(1200);
    k->SetNoDelay(true, 1, 2);
    k->SetWindow(32000, 128000);
  }
  std::uint32_t now = 0;
  const Bytes message(Mss, 0x33);
  Bytes out;
  auto run = [&](std::size_t messages) {
    std::size_t got = 0;
    for (std::size_t i = 0; i < messages; ++i) a.Send(message);
    while (got < messages || a.WaitSnd() > 0) {  // until the last ack is back, too
      a.Update(now);
      b.Update(now);
      for (Bytes& d : to_b) {
        b.Input(d);
        pool.push_back(std::move(d));
      }
      to_b.clear();
      for (Bytes& d : to_a) {
        a.Input(d);
        pool.push_back(std::move(d));
      }
      to_a.clear();
      while (b.Recv(out)) ++got;
      ++now;
    }
  };
  const std::size_t messages = TotalBytes / Mss;
  // Warm: a few transfers of the measured size bring the rings, the segment buffers circulating
  // between them and the datagram pool to their working size.
  for (int i = 0; i < 3; ++i) run(messages);
  for (auto _ : state) {
    const std::uint64_t allocs_before = t_allocs;
    const std::uint64_t segments_before = a.GetStats().SegmentsSent;
    const auto start = Clock::now();
    run(messages);
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    const double segments = static_cast<double>(a.GetStats().SegmentsSent - segments_before);
    g_results["mem.mb_s"] = static_cast<double>(messages * Mss) / 1e6 / secs;
    g_results["mem.allocs_per_segment"] = static_cast<double>(t_allocs - allocs_before) / segments;
    state.counters["MB/s"] = g_results["mem.mb_s"];
    state.counters["allocs/segment"] = g_results["mem.allocs_per_segment"];
  }
}

BENCHMARK(GoPair)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours)->Arg(0)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(InMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

void PrintRatios() {
  auto get = [](const std::string& k) {
    auto it = g_results.find(k);
    return it == g_results.end() ? 0.0 : it->second;
  };
  std::printf("\nKCP against the Go peer (session mode), 1,000 round trips of 100 bytes, 10 MB in MSS messages\n");
  std::printf("  %-14s %10s %10s %10s\n", "", "median us", "p99 us", "MB/s");
  for (const char* k : {"go", "ours.unpaced", "ours.1000fps"}) {
    const std::string key = k;
    std::printf("  %-14s %10.1f %10.1f %10.2f\n", k, get(key + ".median_us"), get(key + ".p99_us"), get(key + ".mb_s"));
  }
  const double go_median = get("go.median_us"), go_mbs = get("go.mb_s");
  if (go_median > 0 && go_mbs > 0) {
    std::printf("  ratios, ours unpaced / Go pair: median round trip %.2fx (target <= 1.5x), throughput %.2fx (target >= 0.7x)\n",
                get("ours.unpaced.median_us") / go_median, get("ours.unpaced.mb_s") / go_mbs);
    std::printf("  ratios, ours at 1000 fps / Go pair: median round trip %.2fx, throughput %.2fx\n",
                get("ours.1000fps.median_us") / go_median, get("ours.1000fps.mb_s") / go_mbs);
  }
  std::printf("\nTwo engines over an in-memory link: %.1f MB/s, %.4f heap allocations per segment once warm\n",
              get("mem.mb_s"), get("mem.allocs_per_segment"));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (SessionPeer().process.Port() == 0) {
    std::fprintf(stderr, "kcp_rpc_bench: the Go peer did not start (%s)\n", Testing::KcpPeerProcess::Binary().c_str());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  PrintRatios();
  benchmark::Shutdown();
  return 0;
}
