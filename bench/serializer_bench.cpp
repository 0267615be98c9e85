// Our record serializers and packet codec beside libprotobuf's generated code for the same
// .proto (src/rpc/testdata/service_messages.proto). Startup asserts byte-identical output;
// the end prints ours/libprotobuf time ratios and the allocations of one packet pack.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>

#include "platform/serializer/serializer.h"
#include "rpc/module/ucenter/b_account_login.h"
#include "rpc/module/ucenter/b_guest_access.h"
#include "rpc/rpc_data.h"
#include "rpc/serialize_obj.h"
#include "service_messages.pb.h"

#include "counting_new.h"

namespace {
std::atomic<std::uint64_t>& g_allocations = Bench::g_allocations;
}  // namespace

namespace {

namespace UC = Tarsk::UCenter;
using Envelope = Tarsk::SerializeObj<std::shared_ptr<UC::GuestAccessInfo>, std::optional<std::string>, std::int32_t>;

std::shared_ptr<UC::GuestAccessInfo> Guest() {
  auto g = std::make_shared<UC::GuestAccessInfo>();
  g->AppId = "com.example.idle";
  g->Device = std::make_shared<UC::DeviceInfo>();
  g->Device->Id = "3f2a9c1e-77d0-4b8e-9a51-0c2f6e8d4b13";
  g->Device->Name = "Pixel 7";
  g->Device->Type = "Handheld";
  g->Device->Model = "GVU6C";
  g->Device->OperationSystem = "Android OS 14 / API-34";
  return g;
}

tarsk_test::UCenter_GuestAccessInfo PbGuest() {
  tarsk_test::UCenter_GuestAccessInfo g;
  g.set_appid("com.example.idle");
  auto* d = g.mutable_device();
  d->set_id("3f2a9c1e-77d0-4b8e-9a51-0c2f6e8d4b13");
  d->set_name("Pixel 7");
  d->set_type("Handheld");
  d->set_model("GVU6C");
  d->set_operationsystem("Android OS 14 / API-34");
  return g;
}

UC::AccountLoginResponse Login() {
  UC::AccountLoginResponse r;
  r.ErrorCode = UC::UCenterErrorCode::NoError;
  r.AccountId = "5f1d7a3e9b2c4e6f8a0b1c2d";
  r.AccountName = "guest_1029384756";
  r.AccountType = UC::AccountType::Guest;
  r.AccountStatus = UC::AccountStatus::Disabled;
  r.Name = "Wanderer";
  r.ProfileImage = "https://cdn.example.com/p/5f1d7a3e.png";
  r.ProfileThumbnail = "https://cdn.example.com/t/5f1d7a3e.png";
  r.Gender = Tarsk::GenderType::Female;
  r.Identity = "110101199003071234";
  r.PhoneCode = "86";
  r.PhoneNumber = "13800138000";
  r.Email = "wanderer@example.com";
  r.Token = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiI1ZjFkN2EzZSJ9.c2lnbmF0dXJl";
  r.LastLoginDateTime = Platform::DateTime(2024, 1, 2, 13, 5, 7);
  return r;
}

tarsk_test::UCenter_AccountLoginResponse PbLogin() {
  tarsk_test::UCenter_AccountLoginResponse r;
  r.set_errorcode(tarsk_test::UCenter_UCenterErrorCode_NoError);
  r.set_accountid("5f1d7a3e9b2c4e6f8a0b1c2d");
  r.set_accountname("guest_1029384756");
  r.set_accounttype(tarsk_test::UCenter_AccountType_Guest);
  r.set_accountstatus(tarsk_test::UCenter_AccountStatus_Disabled);
  r.set_name("Wanderer");
  r.set_profileimage("https://cdn.example.com/p/5f1d7a3e.png");
  r.set_profilethumbnail("https://cdn.example.com/t/5f1d7a3e.png");
  r.set_gender(tarsk_test::GenderType_Female);
  r.set_identity("110101199003071234");
  r.set_phonecode("86");
  r.set_phonenumber("13800138000");
  r.set_email("wanderer@example.com");
  r.set_token("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiI1ZjFkN2EzZSJ9.c2lnbmF0dXJl");
  const auto w = Platform::DateTime(2024, 1, 2, 13, 5, 7).ToWire();
  r.mutable_lastlogindatetime()->set_value(w.Count);
  r.mutable_lastlogindatetime()->set_scale(static_cast<std::int32_t>(w.Scale));
  return r;
}

Envelope Env() { return Envelope(Guest(), std::string("203.0.113.77"), 42); }

tarsk_test::Envelope3 PbEnv() {
  tarsk_test::Envelope3 e;
  *e.mutable_obj1() = PbGuest();
  e.set_obj2("203.0.113.77");
  e.set_obj3(42);
  return e;
}

template <class Ours, class Theirs>
void CheckIdentical(const char* what, const Ours& ours, const Theirs& theirs) {
  const Platform::Bytes a = Platform::ProtoEncode(ours);
  const std::string b = theirs.SerializeAsString();
  if (std::string(a.begin(), a.end()) != b) {
    std::fprintf(stderr, "serializer_bench: %s: our bytes differ from libprotobuf's\n", what);
    std::abort();
  }
}

template <class T>
void EncodeOurs(benchmark::State& state, const T& v) {
  for (auto _ : state) benchmark::DoNotOptimize(Platform::ProtoEncode(v));
}
template <class M>
void EncodeTheirs(benchmark::State& state, const M& m) {
  for (auto _ : state) benchmark::DoNotOptimize(m.SerializeAsString());
}
template <class T>
void DecodeOurs(benchmark::State& state, const Platform::Bytes& b) {
  for (auto _ : state) benchmark::DoNotOptimize(Platform::ProtoDecode<T>(b));
}
template <class M>
void DecodeTheirs(benchmark::State& state, const std::string& b) {
  for (auto _ : state) {
    M m;
    benchmark::DoNotOptimize(m.ParseFromString(b));
  }
}

void BM_GuestAccessInfo_Encode_Ours(benchmark::State& s) { EncodeOurs(s, *Guest()); }
void BM_GuestAccessInfo_Encode_Libprotobuf(benchmark::State& s) { EncodeTheirs(s, PbGuest()); }
void BM_GuestAccessInfo_Decode_Ours(benchmark::State& s) { DecodeOurs<UC::GuestAccessInfo>(s, Platform::ProtoEncode(*Guest())); }
void BM_GuestAccessInfo_Decode_Libprotobuf(benchmark::State& s) {
  DecodeTheirs<tarsk_test::UCenter_GuestAccessInfo>(s, PbGuest().SerializeAsString());
}
void BM_AccountLoginResponse_Encode_Ours(benchmark::State& s) { EncodeOurs(s, Login()); }
void BM_AccountLoginResponse_Encode_Libprotobuf(benchmark::State& s) { EncodeTheirs(s, PbLogin()); }
void BM_AccountLoginResponse_Decode_Ours(benchmark::State& s) {
  DecodeOurs<UC::AccountLoginResponse>(s, Platform::ProtoEncode(Login()));
}
void BM_AccountLoginResponse_Decode_Libprotobuf(benchmark::State& s) {
  DecodeTheirs<tarsk_test::UCenter_AccountLoginResponse>(s, PbLogin().SerializeAsString());
}
void BM_Envelope3_Encode_Ours(benchmark::State& s) { EncodeOurs(s, Env()); }
void BM_Envelope3_Encode_Libprotobuf(benchmark::State& s) { EncodeTheirs(s, PbEnv()); }
void BM_Envelope3_Decode_Ours(benchmark::State& s) { DecodeOurs<Envelope>(s, Platform::ProtoEncode(Env())); }
void BM_Envelope3_Decode_Libprotobuf(benchmark::State& s) { DecodeTheirs<tarsk_test::Envelope3>(s, PbEnv().SerializeAsString()); }

const Platform::Bytes& Payload1K() {
  static const Platform::Bytes p(1024 - 49, 0x5a);  // 49 header bytes + payload = 1 KB packet
  return p;
}

void BM_Packet1K_Pack(benchmark::State& s) {
  for (auto _ : s)
    benchmark::DoNotOptimize(Tarsk::RpcDataHelper::Pack(Tarsk::RpcRouteType::ContainerStateless, 7, true,
                                                        "Tarsk.UCenter", "UCenter", "", 0, "",
                                                        "GuestAccessRequest", Payload1K()));
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations()) * 1024);
}
void BM_Packet1K_UnPack(benchmark::State& s) {
  const Platform::Bytes p = Tarsk::RpcDataHelper::Pack(Tarsk::RpcRouteType::ContainerStateless, 7, true,
                                                       "Tarsk.UCenter", "UCenter", "", 0, "",
                                                       "GuestAccessRequest", Payload1K());
  for (auto _ : s) benchmark::DoNotOptimize(Tarsk::RpcDataHelper::UnPack(p));
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations()) * 1024);
}

BENCHMARK(BM_GuestAccessInfo_Encode_Ours);
BENCHMARK(BM_GuestAccessInfo_Encode_Libprotobuf);
BENCHMARK(BM_GuestAccessInfo_Decode_Ours);
BENCHMARK(BM_GuestAccessInfo_Decode_Libprotobuf);
BENCHMARK(BM_AccountLoginResponse_Encode_Ours);
BENCHMARK(BM_AccountLoginResponse_Encode_Libprotobuf);
BENCHMARK(BM_AccountLoginResponse_Decode_Ours);
BENCHMARK(BM_AccountLoginResponse_Decode_Libprotobuf);
BENCHMARK(BM_Envelope3_Encode_Ours);
BENCHMARK(BM_Envelope3_Encode_Libprotobuf);
BENCHMARK(BM_Envelope3_Decode_Ours);
BENCHMARK(BM_Envelope3_Decode_Libprotobuf);
BENCHMARK(BM_Packet1K_Pack);
BENCHMARK(BM_Packet1K_UnPack);

// Keeps each run's time per iteration so main can print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> Times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Iteration) Times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  CheckIdentical("GuestAccessInfo", *Guest(), PbGuest());
  CheckIdentical("AccountLoginResponse", Login(), PbLogin());
  CheckIdentical("Envelope3", Env(), PbEnv());

  // Allocations of one pack: the output array only; none when packing into a reused buffer.
  Platform::Bytes reuse;
  Tarsk::RpcDataHelper::PackInto(reuse, Tarsk::RpcRouteType::ContainerStateless, 7, true, "Tarsk.UCenter", "UCenter",
                                 "", 0, "", "GuestAccessRequest", Payload1K());
  std::size_t before = g_allocations.load();
  auto packed = Tarsk::RpcDataHelper::Pack(Tarsk::RpcRouteType::ContainerStateless, 7, true, "Tarsk.UCenter",
                                           "UCenter", "", 0, "", "GuestAccessRequest", Payload1K());
  const std::size_t pack_allocs = g_allocations.load() - before;
  before = g_allocations.load();
  Tarsk::RpcDataHelper::PackInto(reuse, Tarsk::RpcRouteType::ContainerStateless, 7, true, "Tarsk.UCenter", "UCenter",
                                 "", 0, "", "GuestAccessRequest", Payload1K());
  const std::size_t reuse_allocs = g_allocations.load() - before;
  if (packed.size() != 1024 || pack_allocs != 1 || reuse_allocs != 0) {
    std::fprintf(stderr, "serializer_bench: pack allocated %zu (reuse %zu) for %zu bytes\n", pack_allocs,
                 reuse_allocs, packed.size());
    return 1;
  }

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nours / libprotobuf (time ratio, below 1 is faster):\n");
  for (const char* what : {"GuestAccessInfo_Encode", "GuestAccessInfo_Decode", "AccountLoginResponse_Encode",
                           "AccountLoginResponse_Decode", "Envelope3_Encode", "Envelope3_Decode"}) {
    const auto a = reporter.Times.find(std::string("BM_") + what + "_Ours");
    const auto b = reporter.Times.find(std::string("BM_") + what + "_Libprotobuf");
    if (a != reporter.Times.end() && b != reporter.Times.end() && b->second > 0)
      std::printf("  %-28s %.2f\n", what, a->second / b->second);
  }
  std::printf("1 KB packet pack: %zu allocation (the output array); into a reused buffer: %zu\n", pack_allocs,
              reuse_allocs);
  benchmark::Shutdown();
  return 0;
}
