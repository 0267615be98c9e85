// The client facade's costs beside their references, one process, ratios printed:
//  - a stub call (GetContainerRpc, GuestAccessRequest, reply decoded) through caller, facade and
//    RpcTcpClient against the fake gateway, beside RpcTcpClient::RequestResponse with the same
//    envelope;
//  - 100,000 container pushes through the transport's receive path, the facade's dispatch and the
//    invoker, beside calling that invoker with the same bytes;
//  - the registration scan of a 1,000-type module, beside a bare walk of the record.
// Each pair runs in alternating blocks (ours, then the reference, again and again), so load and
// clock changes of this shared machine hit both sides alike; each side's figure is the median of
// its blocks. Calls over the socket are timed on the wall clock (the gateway's thread works too),
// the CPU-bound pushes and scans on this thread's CPU clock (a preempted block costs nothing).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "engine/frame_loop.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "platform/task/main_thread_queue.h"
#include "rpc/facade/client_engine.h"
#include "rpc/facade/framework_module.h"
#include "rpc/facade/module/ucenter/i_container_stateless_ucenter.h"
#include "rpc/rpc_data.h"
#include "testing/fake_gateway.h"

namespace Tarsk {
// Reaches the transport's receive path.
class RpcTcpClientTestPeer {
 public:
  static void Receive(RpcTcpClient& t, std::span<const std::uint8_t> data) {
    t.OnSocketBinary(data, 0, static_cast<int>(data.size()));
  }
};
}  // namespace Tarsk

namespace {

using namespace Tarsk;
namespace UC = Tarsk::UCenter;
using Clock = std::chrono::steady_clock;
std::map<std::string, double> g_ns;  // nanoseconds per item

std::int64_t g_pushes = 0;
class IUCenterPushes : public IContainerRpcObserver {};
TARSK_DECLARE(IUCenterPushes, ContainerRpcObserverAttribute("UCenter"))
class UCenterPushes : public IUCenterPushes {
 public:
  explicit UCenterPushes(ClientEngine*) {}
};
struct Invokers {
  static Platform::Task<> OnToken(std::int32_t s, std::shared_ptr<IContainerRpcObserver>,
                                  const std::optional<Platform::Bytes>& d) {
    auto r = DecodeRpcReply<std::shared_ptr<UC::GuestAccessResponse>>(static_cast<SerializerType>(s), d);
    g_pushes += r && r->Token ? 1 : 0;
    co_return;
  }
};
TARSK_DECLARE(Invokers, RegisterContainerRpcObserverInvokeHelperAttribute("UCenter"))

std::vector<Platform::Module> Modules(std::unique_ptr<Platform::ModuleRecord> extra = nullptr) {
  Platform::ModuleBuilder b("Script");
  DeclareInterface<IUCenterPushes>(b).Implements<IContainerRpcObserver>();
  DeclareType<UCenterPushes>(b).Implements<IUCenterPushes>().Implements<IContainerRpcObserver>().Factory<ClientEngine*>();
  DeclareType<Invokers>(b).Operation("OnToken", &Invokers::OnToken);
  std::vector<Platform::Module> m = {
      Platform::Module(std::shared_ptr<const Platform::ModuleRecord>(DescribeTarskFramework())),
      Platform::Module(std::shared_ptr<const Platform::ModuleRecord>(b.Build()))};
  if (extra) m.emplace_back(std::shared_ptr<const Platform::ModuleRecord>(std::move(extra)));
  return m;
}

Platform::Bytes GuestReply() {
  UC::GuestAccessResponse r;
  r.ErrorCode = UC::UCenterErrorCode::NoError;
  r.Token = "token-0123456789";
  r.AccountId = "guest";
  return Platform::ProtoEncode(r);
}

template <class T>
void Pump(const Platform::Task<T>& t) {
  while (!t.IsCompleted()) {
    Engine::FrameLoop::RunFrame(0.0f);
    Platform::MainThreadQueue::Drain();
  }
}

struct Fixture {
  Testing::FakeGateway gw;
  std::unique_ptr<ClientEngine> engine;
  Fixture() {
    gw.ReplyWith("tarsk.ucenter", "GuestAccessRequest", GuestReply());
    engine = std::make_unique<ClientEngine>(nullptr, Modules(), std::make_shared<Config>());
    engine->UseRpcTcpClient({"Tarsk.UCenter"}, "127.0.0.1", gw.Port());
    engine->RpcTcpClient()->Connect();
    while (!engine->RpcTcpClient()->IsConnected()) {
      Engine::FrameLoop::RunFrame(0.0f);
      Platform::MainThreadQueue::Drain();
    }
  }
  ~Fixture() {
    engine.reset();
    Engine::SceneManager::DestroyAllObjects();
    Platform::MainThreadQueue::Clear();
  }
};

double WallNs() { return std::chrono::duration<double, std::nano>(Clock::now().time_since_epoch()).count(); }
double ThreadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// blocks rounds of: ours(items), then reference(items); the medians of the per-item times are
// recorded under the two keys.
void Alternate(benchmark::State& state, int blocks, int items, double (*clock)(), const std::string& ours_key,
               const std::function<void(int)>& ours, const std::string& ref_key,
               const std::function<void(int)>& ref) {
  std::vector<double> a, b;
  for (auto _ : state) {
    for (int i = 0; i < blocks; ++i) {
      double t0 = clock();
      ours(items);
      double t1 = clock();
      ref(items);
      double t2 = clock();
      a.push_back((t1 - t0) / items);
      b.push_back((t2 - t1) / items);
    }
  }
  g_ns[ours_key] = Median(a);
  g_ns[ref_key] = Median(b);
  state.counters[ours_key + " ns"] = g_ns[ours_key];
  state.counters[ref_key + " ns"] = g_ns[ref_key];
}

void BM_StubCallBesideTransportCall(benchmark::State& state) {
  Fixture f;
  auto info = std::make_shared<UC::GuestAccessInfo>();
  info->AppId = "app";
  RpcInfoClientEngine address;
  address.IsEngine = true;
  address.ContainerOrEntity = true;
  address.TargetServiceName = "Tarsk.UCenter";
  address.ContainerType = "UCenter";
  auto stub = [&](int n) {
    for (int i = 0; i < n; ++i) {
      auto t = f.engine->GetContainerRpc<UC::IContainerStatelessUCenter>()->GuestAccessRequest(info, "127.0.0.1");
      Pump(t);
      benchmark::DoNotOptimize(t.Result());
    }
  };
  auto transport = [&](int n) {
    for (int i = 0; i < n; ++i) {
      SerializeObj<std::shared_ptr<UC::GuestAccessInfo>, std::string> so(info, "127.0.0.1");
      auto t = f.engine->RpcTcpClient()->RequestResponse<std::shared_ptr<UC::GuestAccessResponse>>(
          address, "GuestAccessRequest", &so);
      Pump(t);
      benchmark::DoNotOptimize(t.Result());
    }
  };
  Alternate(state, 100, 50, &WallNs, "stub", stub, "transport", transport);
}
BENCHMARK(BM_StubCallBesideTransportCall)->Iterations(1)->UseRealTime();

constexpr int kPushes = 100000;

void BM_PushesThroughTheFacadeBesideTheInvoker(benchmark::State& state) {
  Fixture f;
  const Platform::Bytes packet =
      RpcDataHelper::Pack(RpcRouteType::ContainerStateless, 0, false, "", "UCenter", "", 0, "", "OnToken", GuestReply());
  const std::optional<Platform::Bytes> payload = GuestReply();
  auto observer = std::make_shared<UCenterPushes>(nullptr);
  auto facade = [&](int n) {
    for (int i = 0; i < n; ++i) RpcTcpClientTestPeer::Receive(*f.engine->RpcTcpClient(), packet);
  };
  auto invoker = [&](int n) {
    for (int i = 0; i < n; ++i) Invokers::OnToken(1, observer, payload);
  };
  // 100,000 pushes each way per round.
  Alternate(state, 10, kPushes / 10, &ThreadCpuNs, "push facade", facade, "push invoker", invoker);
}
BENCHMARK(BM_PushesThroughTheFacadeBesideTheInvoker)->Iterations(3)->UseRealTime();

// Plain classes (no factory, no declarations): the scan reads and passes over each.
template <int N>
struct Filler {
  explicit Filler(int) {}
};
// 40 blocks of 25 (a fold of 1,000 exceeds clang's nesting limit).
template <std::size_t O, std::size_t... I>
void Block(Platform::ModuleBuilder& b, std::index_sequence<I...>) {
  (b.Type<Filler<static_cast<int>(O * 25 + I)>>(), ...);
}
template <std::size_t... O>
void Blocks(Platform::ModuleBuilder& b, std::index_sequence<O...>) {
  (Block<O>(b, std::make_index_sequence<25>()), ...);
}
std::unique_ptr<Platform::ModuleRecord> Big() {
  Platform::ModuleBuilder b("Big");
  Blocks(b, std::make_index_sequence<40>());
  return b.Build();
}

void BM_ScanBesideBareWalk(benchmark::State& state) {
  const auto big = std::shared_ptr<const Platform::ModuleRecord>(Big());
  auto scan = [&](int n) {
    for (int i = 0; i < n; ++i) {
      std::vector<Platform::Module> m = Modules();
      m.emplace_back(big);
      ClientEngine engine(nullptr, std::move(m), std::make_shared<Config>());
      benchmark::DoNotOptimize(engine.MapContainerRpcCallerFactory().size());
    }
  };
  auto walk = [&](int n) {
    for (int i = 0; i < n; ++i) {
      std::vector<Platform::Module> m = Modules();
      m.emplace_back(big);
      std::size_t count = 0;
      for (const auto& module : m)
        for (const auto& t : module.Record().Types()) count += t.Attributes().size() + t.Interfaces().size() + 1;
      benchmark::DoNotOptimize(count);
    }
  };
  Alternate(state, 30, 10, &ThreadCpuNs, "scan", scan, "walk", walk);
}
BENCHMARK(BM_ScanBesideBareWalk)->Iterations(1)->UseRealTime();

void Ratio(const char* what, const char* ours, const char* ref, const char* limit) {
  auto a = g_ns.find(ours), b = g_ns.find(ref);
  if (a == g_ns.end() || b == g_ns.end()) return;
  std::printf("%-58s %10.0f ns vs %10.0f ns  ratio %.2f%s\n", what, a->second, b->second, a->second / b->second, limit);
}

}  // namespace

int main(int argc, char** argv) {
  Engine::LogHub::SetConsoleEcho(false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\n");
  Ratio("stub call through caller and facade / RpcTcpClient call", "stub", "transport", " (at most 1.10)");
  Ratio("container push through transport and dispatch / invoker", "push facade", "push invoker", " (at most 1.5)");
  Ratio("scan of a 1,000-type module / bare walk of the records", "scan", "walk", "");
  return 0;
}
