// HTTP transport against the local test server: 1,000 GuestAccessRequest calls, 50 in flight,
// through RpcHttpClient (URL and body built, reply decoded into GuestAccessResponse), beside the
// same bodies posted to the same URL by bare HttpClient::PostRaw. The ratio is printed at the end
// (ours / reference time; target at most 1.1x).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/frame_loop.h"
#include "engine/log.h"
#include "platform/http/http_client.h"
#include "platform/serializer/json_serializer.h"
#include "platform/task/main_thread_queue.h"
#include "rpc/module/ucenter/b_guest_access.h"
#include "rpc/rpc_http_client.h"
#include "testing/http_server.h"
#include "testing/recording_client.h"

namespace {

using Clock = std::chrono::steady_clock;
using Platform::HttpClient;
using Tarsk::UCenter::GuestAccessInfo;
using Tarsk::UCenter::GuestAccessResponse;

constexpr int kCalls = 1000;
constexpr int kInFlight = 50;

std::map<std::string, double> g_seconds;

// The best of the runs of one side (they alternate, so neither gains from going first).
void Keep(const std::string& side, double seconds) {
  auto [it, fresh] = g_seconds.emplace(side, seconds);
  if (!fresh && seconds < it->second) it->second = seconds;
}

Tarsk::RpcInfoClientEngine UCenter() {
  Tarsk::RpcInfoClientEngine info;
  info.TargetServiceName = "Tarsk.UCenter";
  info.ContainerOrEntity = true;
  info.ContainerType = "UCenter";
  return info;
}

struct Setup {
  Testing::HttpServer server;
  Testing::RecordingClient client;
  Tarsk::SerializeObj<std::shared_ptr<GuestAccessInfo>, std::optional<std::string>> args;
  Setup() {
    auto info = std::make_shared<GuestAccessInfo>();
    info->AppId = "bench-app";
    args.obj1 = info;
    args.obj2 = "127.0.0.1";
    GuestAccessResponse reply;
    reply.AccountId = "acc-0001";
    reply.AccountName = "guest";
    reply.Token = std::string(64, 't');
    std::string quoted;
    Platform::detail::JsonWriteBase64(quoted, Platform::ProtoEncode(reply));
    server.Put("/api/ccr", quoted);
  }
};

// Keeps kInFlight started until kCalls have completed; start(i) returns whether call i is done.
template <class Task>
void Drive(const std::function<Task()>& start) {
  std::deque<Task> flying;
  int started = 0, done = 0;
  while (done < kCalls) {
    while (started < kCalls && static_cast<int>(flying.size()) < kInFlight) {
      flying.push_back(start());
      ++started;
    }
    HttpClient::Shared().Wait(1);
    Engine::FrameLoop::RunFrame(0.0f);
    while (!flying.empty() && flying.front().IsCompleted()) {
      if (!flying.front().IsCompletedSuccessfully()) std::abort();
      flying.pop_front();
      ++done;
    }
  }
}

// One server for both sides. The server library's listen backlog is 5, so a burst of 50 new
// connections loses SYNs and waits out retransmits: every run first opens its connections with an
// untimed round, and the timed rounds reuse them (kept alive).
Setup& S() {
  static Setup s;
  return s;
}

void BM_RpcHttpClient(benchmark::State& state) {
  Setup& s = S();
  Tarsk::RpcHttpClient http(&s.client, s.server.BaseUrl());
  Drive<Platform::Task<std::shared_ptr<GuestAccessResponse>>>(
      [&] { return http.RequestResponse<std::shared_ptr<GuestAccessResponse>>(UCenter(), "GuestAccessRequest", &s.args); });
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    Drive<Platform::Task<std::shared_ptr<GuestAccessResponse>>>(
        [&] { return http.RequestResponse<std::shared_ptr<GuestAccessResponse>>(UCenter(), "GuestAccessRequest", &s.args); });
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  Keep("ours", seconds / static_cast<double>(state.iterations()));
  state.counters["calls_per_s"] = kCalls * static_cast<double>(state.iterations()) / seconds;
}

void BM_BarePostRaw(benchmark::State& state) {
  Setup& s = S();
  const std::string url = s.server.BaseUrl() + "/api/ccr?r=tarsk.ucenter|UCenter|GuestAccessRequest";
  const Platform::Bytes payload = *s.args.ToPayload(Tarsk::SerializerType::Protobuf);
  const std::string body(payload.begin(), payload.end());
  const Platform::HttpHeaders headers = {{"Accept", "application/octet-stream"},
                                         {"Content-Type", "application/octet-stream"},
                                         {"Content-Length", std::to_string(body.size())}};
  Drive<Platform::Task<Platform::HttpResponse>>([&] { return HttpClient::Shared().PostRaw(url, body, headers); });
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    Drive<Platform::Task<Platform::HttpResponse>>([&] { return HttpClient::Shared().PostRaw(url, body, headers); });
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  Keep("ref", seconds / static_cast<double>(state.iterations()));
  state.counters["calls_per_s"] = kCalls * static_cast<double>(state.iterations()) / seconds;
}

BENCHMARK(BM_BarePostRaw)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RpcHttpClient)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePostRaw)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RpcHttpClient)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Engine::FrameLoop::SetQueueDrain([] { Platform::MainThreadQueue::Drain(); });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_seconds.count("ours") && g_seconds.count("ref"))
    std::printf("\n1,000 GuestAccessRequest calls, 50 in flight: RpcHttpClient %.1f ms vs bare PostRaw %.1f ms = %.2fx "
                "(target <= 1.1x)\n",
                g_seconds["ours"] * 1e3, g_seconds["ref"] * 1e3, g_seconds["ours"] / g_seconds["ref"]);
  return 0;
}
