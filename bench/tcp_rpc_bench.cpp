// TCP transport over loopback against the fake gateway.
//   - round trip in frames: request/response through RpcTcpClient paced at 60 and 1000 frames per
//     second, one call in flight and a window of 32. Pacing dominates the time, so the figures
//     are frames from call to reply and replies per second at that rate; there is no reference;
//   - 1,000 pushes of 100 bytes through the polled TCP client, beside a plain blocking socket
//     reading the same pushes from the same gateway;
//   - heap allocations per message on the send path;
//   - load against a silent gateway: 10,000 calls issued in one frame (peak heap per pending
//     call, beside the bytes of its frame; the sweep's cost per frame, beside a plain loop that
//     ages 10,000 floats), and a 30,000-call burst at 60 fps (frames until every call is on the
//     wire; one send per frame, so this is how many sends the burst needs).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "engine/frame_loop.h"
#include "engine/game_object.h"
#include "platform/task/main_thread_queue.h"
#include "rpc/network_client/tcp_client4_tarsk.h"
#include "rpc/rpc_tcp_client.h"
#include "testing/fake_gateway.h"
#include "testing/recording_client.h"

// ---- allocation counting and heap bytes in use, per thread (the gateway's own thread allocates
// freely; the main thread frees what it allocated)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static thread_local std::uint64_t t_allocs = 0;
static thread_local std::int64_t t_in_use = 0;
static thread_local std::int64_t t_peak = 0;
void* operator new(std::size_t n) {
  ++t_allocs;
  if (void* p = std::malloc(n ? n : 1)) {
    t_in_use += static_cast<std::int64_t>(malloc_usable_size(p));
    if (t_in_use > t_peak) t_peak = t_in_use;
    return p;
  }
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
static void Free(void* p) noexcept {
  if (p) t_in_use -= static_cast<std::int64_t>(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }

namespace {

using Clock = std::chrono::steady_clock;
using Testing::Bytes;
using Testing::FakeGateway;

std::map<std::string, double> g_results;

Tarsk::RpcInfoClientEngine Echo() {
  Tarsk::RpcInfoClientEngine info;
  info.IsEngine = true;
  info.TargetServiceName = "Tarsk.Echo";
  info.ContainerOrEntity = true;
  info.ContainerType = "Echo";
  return info;
}

// Runs frames at the given rate (sleeping out the rest of each frame) until done() holds.
template <class Done>
int FramesAt(int fps, Done done) {
  const auto frame = std::chrono::nanoseconds(1'000'000'000 / fps);
  int frames = 0;
  auto next = Clock::now();
  while (!done()) {
    Engine::FrameLoop::RunFrame(1.0f / static_cast<float>(fps));
    Platform::MainThreadQueue::Drain();
    ++frames;
    next += frame;
    std::this_thread::sleep_until(next);
    if (frames > fps * 30) std::abort();  // a lost reply: no figure is better than a wrong one
  }
  return frames;
}

// state.range(0): frames per second; state.range(1): calls in flight.
void BM_RpcRoundTripInFrames(benchmark::State& state) {
  const int fps = static_cast<int>(state.range(0));
  const int window = static_cast<int>(state.range(1));
  FakeGateway gw;
  gw.ReplyBy("tarsk.echo", "Echo", [](const Testing::FakePacket& r) { return std::optional<Bytes>(r.payload); });
  Testing::RecordingClient client;
  auto transport = std::make_unique<Tarsk::RpcTcpClient>(&client, "127.0.0.1", gw.Port());
  transport->Connect();
  FramesAt(fps, [&] { return transport->IsConnected(); });
  Tarsk::SerializeObj<std::int32_t> so(12345);
  std::int64_t replies = 0, latency_frames = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    std::vector<Platform::Task<std::int32_t>> calls;
    for (int i = 0; i < window; ++i) calls.push_back(transport->RequestResponse<std::int32_t>(Echo(), "Echo", &so));
    int frames = FramesAt(fps, [&] {
      for (auto& c : calls)
        if (!c.IsCompleted()) return false;
      return true;
    });
    for (auto& c : calls) benchmark::DoNotOptimize(c.Result());
    replies += window;
    latency_frames += frames;
  }
  const double secs = std::chrono::duration<double>(Clock::now() - start).count();
  state.counters["replies_per_s"] = static_cast<double>(replies) / secs;
  state.counters["latency_frames"] = static_cast<double>(latency_frames) / static_cast<double>(state.iterations());
  const std::string key = std::to_string(fps) + "fps/w" + std::to_string(window);
  g_results["rps " + key] = static_cast<double>(replies) / secs;
  g_results["lat " + key] = static_cast<double>(latency_frames) / static_cast<double>(state.iterations());
  transport.reset();
  Engine::SceneManager::DestroyAllObjects();
  Platform::MainThreadQueue::Clear();
}
BENCHMARK(BM_RpcRoundTripInFrames)->Args({60, 1})->Iterations(30)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RpcRoundTripInFrames)->Args({60, 32})->Iterations(30)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RpcRoundTripInFrames)->Args({1000, 1})->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RpcRoundTripInFrames)->Args({1000, 32})->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr int kPushes = 1000;
constexpr int kPushBytes = 100;

Bytes PushBurst() {
  Bytes all;
  for (int i = 0; i < kPushes; ++i) {
    Bytes f = Testing::Frame(Bytes(kPushBytes, static_cast<std::uint8_t>(i)));
    all.insert(all.end(), f.begin(), f.end());
  }
  return all;
}

void BM_PushesPolledClient(benchmark::State& state) {
  FakeGateway gw;
  const Bytes burst = PushBurst();
  Tarsk::TcpClient4Tarsk client;
  int got = 0;
  bool up = false;
  client.OnSocketReceive = [&](std::span<const std::uint8_t>, int, int) { ++got; };
  client.OnSocketConnected = [&] { up = true; };
  client.Connect("127.0.0.1", gw.Port());
  while (!up) client.Update();
  std::int64_t frames = 0;
  for (auto _ : state) {
    got = 0;
    gw.Write(burst);
    while (got < kPushes) {
      client.Update();
      ++frames;
    }
  }
  state.counters["frames_per_burst"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kPushes);
}
BENCHMARK(BM_PushesPolledClient)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_PushesBlockingSocket(benchmark::State& state) {
  FakeGateway gw;
  const Bytes burst = PushBurst();
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(gw.Port()));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  gw.WaitForConnection();
  auto read_n = [&](std::uint8_t* p, std::size_t n) {
    while (n > 0) {
      ssize_t k = ::recv(fd, p, n, 0);
      if (k <= 0) std::abort();
      p += k;
      n -= static_cast<std::size_t>(k);
    }
  };
  std::uint8_t body[65536];
  for (auto _ : state) {
    gw.Write(burst);
    for (int i = 0; i < kPushes; ++i) {
      std::uint8_t h[4];
      read_n(h, 4);
      std::uint32_t len = h[0] | h[1] << 8 | h[2] << 16 | static_cast<std::uint32_t>(h[3]) << 24;
      read_n(body, len);
      benchmark::DoNotOptimize(body[0]);
    }
  }
  ::close(fd);
  state.SetItemsProcessed(state.iterations() * kPushes);
}
BENCHMARK(BM_PushesBlockingSocket)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same with a 64 KiB user-space buffer: one blocking receive for many frames.
void BM_PushesBlockingSocketBuffered(benchmark::State& state) {
  FakeGateway gw;
  const Bytes burst = PushBurst();
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(gw.Port()));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  gw.WaitForConnection();
  std::vector<std::uint8_t> buf(1 << 17);
  for (auto _ : state) {
    gw.Write(burst);
    std::size_t have = 0, at = 0;
    int got = 0;
    while (got < kPushes) {
      if (have - at >= 4) {
        std::uint32_t len = buf[at] | buf[at + 1] << 8 | buf[at + 2] << 16 | static_cast<std::uint32_t>(buf[at + 3]) << 24;
        if (have - at - 4 >= len) {
          benchmark::DoNotOptimize(buf[at + 4]);
          at += 4 + len;
          ++got;
          continue;
        }
      }
      std::memmove(buf.data(), buf.data() + at, have - at);
      have -= at;
      at = 0;
      ssize_t k = ::recv(fd, buf.data() + have, 65536, 0);
      if (k <= 0) std::abort();
      have += static_cast<std::size_t>(k);
    }
  }
  ::close(fd);
  state.SetItemsProcessed(state.iterations() * kPushes);
}
BENCHMARK(BM_PushesBlockingSocketBuffered)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Heap allocations per message: Send (the frame packed into a shared block, or its own buffer
// when large) and the updates that put it on the wire, once warm. state.range(0): message bytes.
void BM_SendPathAllocations(benchmark::State& state) {
  const auto len = static_cast<std::size_t>(state.range(0));
  FakeGateway gw;
  Tarsk::TcpClient4Tarsk client;
  bool up = false;
  client.OnSocketConnected = [&] { up = true; };
  client.Connect("127.0.0.1", gw.Port());
  while (!up) client.Update();
  const Bytes message(len, 0x5a);
  for (int i = 0; i < 16; ++i) client.Send(message);  // warm the blocks and the queue
  while (client.SendQueue().HaveData()) client.Update();
  std::uint64_t allocs = 0, messages = 0;
  for (auto _ : state) {
    const std::uint64_t before = t_allocs;
    client.Send(message);
    while (client.SendQueue().HaveData()) client.Update();
    allocs += t_allocs - before;
    ++messages;
  }
  const double per = static_cast<double>(allocs) / static_cast<double>(messages);
  state.counters["allocs_per_msg"] = per;
  g_results["allocs " + std::to_string(len)] = per;
}
BENCHMARK(BM_SendPathAllocations)->Arg(100)->Arg(8188)->Arg(8189)->Iterations(2000);

// ---- load against a silent gateway

constexpr int kPending = 10000;
constexpr int kBurst = 30000;

// A transport connected to a gateway that never answers; the bench drives the sweep itself.
struct SilentSetup {
  FakeGateway gw;
  Testing::RecordingClient client;
  std::unique_ptr<Tarsk::RpcTcpClient> transport;
  SilentSetup() {
    gw.NoReply("tarsk.echo", "Echo");
    transport = std::make_unique<Tarsk::RpcTcpClient>(&client, "127.0.0.1", gw.Port());
    transport->Update(0);
    transport->Connect();
    FramesAt(1000, [&] { return transport->IsConnected(); });
  }
  ~SilentSetup() {
    transport.reset();
    Engine::SceneManager::DestroyAllObjects();
    Platform::MainThreadQueue::Clear();
  }
  bool OnTheWire() const { return !transport->MbTcpClient->TcpClient->SendQueue().HaveData(); }
};

// 10,000 calls issued in one frame: the heap they hold at the peak (until all are on the wire),
// then the cost of one sweep with all of them pending.
void BM_SweepWith10kPending(benchmark::State& state) {
  SilentSetup s;
  Tarsk::SerializeObj<std::int32_t> so(12345);
  std::vector<Platform::Task<std::int32_t>> calls;
  calls.reserve(kPending);
  const std::int64_t base = t_in_use;
  t_peak = t_in_use;
  for (int i = 0; i < kPending; ++i) calls.push_back(s.transport->RequestResponse<std::int32_t>(Echo(), "Echo", &so));
  FramesAt(60, [&] { return s.OnTheWire(); });
  const double per_call = static_cast<double>(t_peak - base) / kPending;
  // What one call puts on the wire: its frame.
  Platform::Bytes packet;
  Tarsk::RpcDataHelper::PackInto(packet, Tarsk::RpcRouteType::ContainerStateless, 1, true, "Tarsk.Echo", "Echo", "",
                                 0, "", "Echo", so.ToPayload(Tarsk::SerializerType::Protobuf).value());
  g_results["mem per call"] = per_call;
  g_results["frame bytes"] = static_cast<double>(packet.size() + 4);
  for (auto _ : state) s.transport->Update(1e-6f);  // ages every call, fails none
  state.counters["heap_bytes_per_pending_call"] = per_call;
  benchmark::DoNotOptimize(calls.data());
}
BENCHMARK(BM_SweepWith10kPending)->Unit(benchmark::kNanosecond);

// The plain form of the same sweep: 10,000 ages in an array, each aged and compared.
void BM_SweepReferenceLoop(benchmark::State& state) {
  std::vector<float> ages(kPending, 0.0f);
  std::vector<std::uint16_t> expired;
  for (auto _ : state) {
    for (std::size_t i = 0; i < ages.size(); ++i) {
      ages[i] += 1e-6f;
      if (ages[i] > 5000.0f) expired.push_back(static_cast<std::uint16_t>(i));
    }
    benchmark::DoNotOptimize(ages.data());
    benchmark::DoNotOptimize(expired.data());
  }
}
BENCHMARK(BM_SweepReferenceLoop)->Unit(benchmark::kNanosecond);

// 30,000 calls in one frame, then frames at 60 fps until every one is on the wire.
void BM_Burst30kAt60fps(benchmark::State& state) {
  double frames = 0;
  for (auto _ : state) {
    SilentSetup s;
    Tarsk::SerializeObj<std::int32_t> so(12345);
    std::vector<Platform::Task<std::int32_t>> calls;
    calls.reserve(kBurst);
    for (int i = 0; i < kBurst; ++i) calls.push_back(s.transport->RequestResponse<std::int32_t>(Echo(), "Echo", &so));
    frames = FramesAt(60, [&] { return s.OnTheWire(); });
  }
  g_results["burst frames"] = frames;
  state.counters["frames_until_on_the_wire"] = frames;
}
BENCHMARK(BM_Burst30kAt60fps)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      const std::string name = r.benchmark_name();
      if (name.find("BM_PushesPolledClient") == 0) polled_us_ = r.GetAdjustedRealTime();
      if (name.find("BM_PushesBlockingSocket/") == 0) blocking_us_ = r.GetAdjustedRealTime();
      if (name.find("BM_PushesBlockingSocketBuffered") == 0) buffered_us_ = r.GetAdjustedRealTime();
      if (name.find("BM_SweepWith10kPending") == 0) sweep_ns_ = r.GetAdjustedCPUTime();
      if (name.find("BM_SweepReferenceLoop") == 0) sweep_ref_ns_ = r.GetAdjustedCPUTime();
    }
  }
  void PrintRatios() const {
    std::printf("\nRound trip in frames over loopback (fake gateway echo, paced; no reference)\n");
    for (const char* key : {"60fps/w1", "60fps/w32", "1000fps/w1", "1000fps/w32"}) {
      auto rps = g_results.find(std::string("rps ") + key);
      auto lat = g_results.find(std::string("lat ") + key);
      if (rps == g_results.end() || lat == g_results.end()) continue;
      std::printf("  %-11s %9.1f replies/s, %5.2f frames from call to reply\n", key, rps->second, lat->second);
    }
    if (polled_us_ > 0 && blocking_us_ > 0) {
      std::printf("\n1,000 pushes of 100 bytes: polled client %.1f us, blocking socket %.1f us, "
                  "ratio polled/blocking %.2f\n",
                  polled_us_, blocking_us_, polled_us_ / blocking_us_);
    }
    if (polled_us_ > 0 && buffered_us_ > 0) {
      std::printf("                           blocking socket with a 64 KiB buffer %.1f us, "
                  "ratio polled/buffered %.2f\n",
                  buffered_us_, polled_us_ / buffered_us_);
    }
    auto mem = g_results.find("mem per call");
    auto bytes = g_results.find("frame bytes");
    if (mem != g_results.end() && bytes != g_results.end()) {
      std::printf("\n10,000 calls pending on a silent gateway: peak heap %.0f bytes per call, its frame %.0f "
                  "bytes, ratio %.1f\n",
                  mem->second, bytes->second, mem->second / bytes->second);
    }
    if (sweep_ns_ > 0 && sweep_ref_ns_ > 0) {
      std::printf("  sweep per frame: %.0f ns, plain loop over 10,000 ages %.0f ns, ratio ours/plain %.3f\n",
                  sweep_ns_, sweep_ref_ns_, sweep_ns_ / sweep_ref_ns_);
    }
    if (auto it = g_results.find("burst frames"); it != g_results.end()) {
      std::printf("30,000 calls in one frame at 60 fps: %.0f frames until all are on the wire\n", it->second);
    }
    std::printf("\nHeap allocations per message on the send path (after warm-up)\n");
    for (int len : {100, 8188, 8189}) {
      auto it = g_results.find("allocs " + std::to_string(len));
      if (it != g_results.end()) std::printf("  %5d bytes: %.3f\n", len, it->second);
    }
  }

 private:
  double polled_us_ = 0, blocking_us_ = 0, buffered_us_ = 0, sweep_ns_ = 0, sweep_ref_ns_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
