// A 1,000-entity tree of three levels (10 x 9 x 10), 5 components with ~100-byte states each:
// export + encode and decode + rebuild through the entity framework, and the encode/decode part
// alone beside libprotobuf's generated code for the same bytes (src/entity/testdata/entity_data.proto).
// Startup checks that libprotobuf reads our bytes back to the same bytes; the end prints ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <tuple>

#include "entity/entity_test_support.h"
#include "entity_data.pb.h"

namespace {

using namespace Tarsk;
using namespace Tarsk::EntityTesting;

// Times the entity framework on a tree of blob components that do nothing but carry state. F()
// makes the shared Fixture on first use, through TheWorld(), whose client holds the factories. Its
// fields are derived one from another: scene, live tree, exported record, encoded bytes,
// libprotobuf message. Benchmarks start from different fields, so single stages can be timed
// apart. main builds and checks the fixture before any run, then looks up the times in
// RatioReporter by benchmark name.
#define TARSK_BENCH_BLOB(N)                                                  \
  struct BlobState##N : ComponentStateRecord<BlobState##N> {                 \
    std::int32_t Kind = N;                                                   \
    std::optional<std::string> Payload;                                      \
    void ApplyDirtyState(const std::string&, const std::string&) override {} \
  };                                                                         \
  BOOST_DESCRIBE_STRUCT(BlobState##N, (), (Kind, Payload))                   \
  TARSK_COMPONENT_ATTRIBUTE(BlobState##N, "Blob" #N)
// Each use makes a separate state type whose Kind defaults to N. The macro pastes N into the
// type's name, which a template argument cannot do, so the tuple below maps an index to its type:
// BlobState<3> is BlobState3.
TARSK_BENCH_BLOB(0)
TARSK_BENCH_BLOB(1)
TARSK_BENCH_BLOB(2)
TARSK_BENCH_BLOB(3)
TARSK_BENCH_BLOB(4)
template <int N>
using BlobState = std::tuple_element_t<N, std::tuple<BlobState0, BlobState1, BlobState2, BlobState3, BlobState4>>;

template <int N>
class BlobComponent : public ComponentOf<BlobState<N>> {
 public:
  void Awake(const CreateParams*) override {}
  void OnStart() override {}
  void OnDestroy(const DestroyReason&, const DestroyUserData&) override {}
  void HandleSelfEvent(SelfEvent&) override {}
  void HandleEvent(Event&) override {}
};

template <int N>
class BlobStateFactory : public ComponentStateFactory {
 public:
  std::string GetName() override { return "Blob" + std::to_string(N); }
  std::string GetName2() override { return Engine::SimpleName<BlobState<N>>(); }
  std::shared_ptr<IComponentState> CreateState(Component&, EntityStateSourceType,
                                               const ComponentStateSource& source) override {
    auto s = std::make_shared<BlobState<N>>();
    if (auto* b = std::get_if<Platform::Bytes>(&source)) Platform::ProtoMerge(*b, *s);
    // Filled only after the merge, so a payload read from bytes is kept and a new state gets 95
    // copies of one letter: 'c' for N = 2.
    if (!s->Payload) s->Payload = std::string(95, static_cast<char>('a' + N));
    return s;
  }
};

struct World {
  World() {
    client.AddFactory<BlobComponent<0>>();
    client.AddFactory<BlobComponent<1>>();
    client.AddFactory<BlobComponent<2>>();
    client.AddFactory<BlobComponent<3>>();
    client.AddFactory<BlobComponent<4>>();
    client.AddStateFactory(std::make_shared<BlobStateFactory<0>>());
    client.AddStateFactory(std::make_shared<BlobStateFactory<1>>());
    client.AddStateFactory(std::make_shared<BlobStateFactory<2>>());
    client.AddStateFactory(std::make_shared<BlobStateFactory<3>>());
    client.AddStateFactory(std::make_shared<BlobStateFactory<4>>());
  }
  FakeClient client;
  std::shared_ptr<EventContext> bus = std::make_shared<EventContext>();
};

// Scenes are given the address of this client, so it has to outlive them. Fixture's constructor
// calls this function, so the World is finished first and, as statics are destroyed in reverse
// order, goes last.
World& TheWorld() {
  static World w;
  return w;
}

// 10 + 90 + 900 entities in three levels under the scene's root, which is returned.
std::shared_ptr<Entity> BuildTree(const std::shared_ptr<Scene>& scene) {
  auto top = scene->GetRootEntity();
  auto make = [&](const std::string& name, const std::shared_ptr<Entity>& parent) {
    return scene->CreateEntity<BlobComponent<0>, BlobComponent<1>, BlobComponent<2>, BlobComponent<3>,
                               BlobComponent<4>>(name, parent);
  };
  for (int a = 0; a < 10; ++a) {
    auto l1 = make("l1-" + std::to_string(a), top);
    for (int b = 0; b < 9; ++b) {
      // Names repeat across parents: each of the ten l1 entities has its own l2-0.
      auto l2 = make("l2-" + std::to_string(b), l1);
      for (int c = 0; c < 10; ++c) make("l3-" + std::to_string(c), l2);
    }
  }
  return top;
}

struct Fixture {
  Fixture() {
    scene = Scene::New(TheWorld().bus, "bench", &TheWorld().client);
    top = BuildTree(scene);
    record = top->GetEntityData(true);
    bytes = record->Encode();
    pb.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
  }
  std::shared_ptr<Scene> scene;
  std::shared_ptr<Entity> top;
  std::shared_ptr<EntityData> record;
  Platform::Bytes bytes;
  tarsk_test::EntityData pb;
};

Fixture& F() {
  static Fixture f;
  return f;
}

void BM_Tree_ExportAndEncode(benchmark::State& s) {
  for (auto _ : s) {
    Platform::Bytes b = F().top->GetEntityData(true)->Encode();
    benchmark::DoNotOptimize(b.data());
  }
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * F().bytes.size()));
}

void BM_Tree_DecodeAndRebuild(benchmark::State& s) {
  for (auto _ : s) {
    // Each iteration rebuilds into a new scene, so the trees do not pile up in one. The handles to
    // scene, record and entity are released at the end of the loop body, so that release is timed
    // too.
    auto scene = Scene::New(TheWorld().bus, "rebuilt", &TheWorld().client);
    EntityData d = EntityData::Decode(F().bytes);
    auto et = scene->CreateEntity(d);
    benchmark::DoNotOptimize(et.get());
  }
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * F().bytes.size()));
}

void BM_Tree_Encode_Ours(benchmark::State& s) {
  for (auto _ : s) {
    Platform::Bytes b = F().record->Encode();
    benchmark::DoNotOptimize(b.data());
  }
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * F().bytes.size()));
}

void BM_Tree_Encode_Libprotobuf(benchmark::State& s) {
  for (auto _ : s) {
    std::string b = F().pb.SerializeAsString();
    benchmark::DoNotOptimize(b.data());
  }
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * F().bytes.size()));
}

void BM_Tree_Decode_Ours(benchmark::State& s) {
  for (auto _ : s) {
    EntityData d = EntityData::Decode(F().bytes);
    // Children may be absent in a record, but the root here has ten, so there is a list to read.
    benchmark::DoNotOptimize(d.Children->data());
  }
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * F().bytes.size()));
}

void BM_Tree_Decode_Libprotobuf(benchmark::State& s) {
  for (auto _ : s) {
    tarsk_test::EntityData d;
    d.ParseFromArray(F().bytes.data(), static_cast<int>(F().bytes.size()));
    benchmark::DoNotOptimize(d.children_size());
  }
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * F().bytes.size()));
}

// All six share one unit because the reporter keeps times already scaled to it, and main divides
// them directly.
BENCHMARK(BM_Tree_ExportAndEncode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tree_DecodeAndRebuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tree_Encode_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tree_Encode_Libprotobuf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tree_Decode_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tree_Decode_Libprotobuf)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> Times;
  // When a benchmark is repeated, its last run replaces the earlier ones; aggregates such as means
  // are skipped.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Iteration) Times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

// Counts the record itself plus all below it; one without Children counts 1. Here a second-level
// record gives 1 + 10 = 11, a first-level one 1 + 9 * 11 = 100, and the root 1 + 10 * 100 = 1001.
std::size_t Count(const EntityData& d) {
  std::size_t n = 1;
  if (d.Children)
    for (const auto& c : *d.Children) n += Count(c);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  Fixture& f = F();
  const std::string again = f.pb.SerializeAsString();
  // Equal bytes after libprotobuf's parse and re-encode show that both sides work on the same
  // data, and 1001 confirms the tree's size. If either check fails, the program ends before
  // anything is timed.
  if (again != std::string(f.bytes.begin(), f.bytes.end()) || Count(*f.record) != 1001) {
    std::fprintf(stderr, "entity_tree_bench: libprotobuf does not read our tree back to the same bytes\n");
    return 1;
  }
  std::printf("tree: %zu entities below the scene root, %zu bytes\n", Count(*f.record) - 1, f.bytes.size());
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nours / libprotobuf (time ratio, below 1 is faster):\n");
  // The keys are put together to match the registered names, so renaming a benchmark drops its
  // line, as does a filter that leaves it out.
  for (const char* what : {"Tree_Encode", "Tree_Decode"}) {
    const auto a = reporter.Times.find(std::string("BM_") + what + "_Ours");
    const auto b = reporter.Times.find(std::string("BM_") + what + "_Libprotobuf");
    if (a != reporter.Times.end() && b != reporter.Times.end() && b->second > 0)
      std::printf("  %-16s %.2f\n", what, a->second / b->second);
  }
  const auto enc = reporter.Times.find("BM_Tree_ExportAndEncode");
  const auto ours = reporter.Times.find("BM_Tree_Encode_Ours");
  const auto reb = reporter.Times.find("BM_Tree_DecodeAndRebuild");
  const auto dec = reporter.Times.find("BM_Tree_Decode_Ours");
  // Printed only when all four ran. A first ratio of 3.00 would mean that exporting costs about
  // twice as much as encoding.
  if (enc != reporter.Times.end() && ours != reporter.Times.end() && reb != reporter.Times.end() &&
      dec != reporter.Times.end())
    std::printf("export+encode / encode: %.2f; decode+rebuild / decode: %.2f\n", enc->second / ours->second,
                reb->second / dec->second);
  benchmark::Shutdown();
  return 0;
}
