// The vector kit and the fixed-point generator beside plain all-float loops and std::minstd_rand
// doing the same arithmetic. Each benchmark runs 1M operations (10M for the generators) over
// prepared inputs; heap allocations inside the timed loops are counted by replacing operator new
// and reported (expected 0). At the end: our CPU time / the reference CPU time per operation. On
// a loaded machine run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true:
// the ratios are then of the medians, ours and the reference measured alternately.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/fixmath/fix_random.h"
#include "common/math/matrix.h"
#include "common/math/quaternion.h"
#include "common/math/vector.h"

#include "counting_new.h"

namespace {
// Run reads this counter before and after its loop.
std::atomic<std::uint64_t>& gAllocations = Bench::g_allocations;
}  // namespace

namespace {

using namespace Tarsk;

constexpr std::size_t kN = 1 << 20;  // about 1M operations per iteration

struct F3 {
  float x, y, z;
};
// Row-major: the element at row r and column c is m[r * 4 + c].
struct F4x4 {
  float m[16];
};

// Holds each input twice, in the library's types and as plain floats, with preallocated outputs.
// The benchmarks share one instance, and the inputs stay unchanged after construction.
struct Data {
  std::vector<Vector3> a, b, out;
  std::vector<F3> fa, fb, fout;
  Matrix4x4 m, n;
  F4x4 fm, fn;
  Quaternion q;
  Data() : a(kN), b(kN), out(kN), fa(kN), fb(kN), fout(kN) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-10.0f, 10.0f);
    for (std::size_t i = 0; i < kN; ++i) {
      a[i] = {u(rng), u(rng), u(rng)};
      b[i] = {u(rng), u(rng), u(rng)};
      // Copied from a and b and not drawn again, so both sides work on identical values.
      fa[i] = {a[i].x, a[i].y, a[i].z};
      fb[i] = {b[i].x, b[i].y, b[i].z};
    }
    m = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(10, 20, 30), {2, 3, 4});
    n = Matrix4x4::CreateFromAxisAngle(Vector3(0.3f, 0.5f, 0.8f), 0.7f);
    // Float_MatPoint takes elements 3, 7 and 11 as the translation, so the flat index of m and n
    // has to run row by row.
    for (int i = 0; i < 16; ++i) fm.m[i] = m[i], fn.m[i] = n[i];
    q = Quaternion::Euler(31, -47, 112);
  }
};
// Built on the first call. The benchmarks call it before Run, which keeps the filling and its
// allocations out of the timing and the count.
Data& D() {
  static Data d;
  return d;
}

// Times body, which must perform per operations on each call. The allocation counter is the total
// over all iterations, so a single allocation in any of them shows up.
template <typename Body>
void Run(benchmark::State& state, std::size_t per, Body body) {
  const std::uint64_t before = gAllocations.load();
  for (auto _ : state) body();
  state.counters["allocs"] = static_cast<double>(gAllocations.load() - before);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * per));
}

void Ours_Dot(benchmark::State& s) {
  Data& d = D();
  Run(s, kN, [&] {
    float acc = 0;
    for (std::size_t i = 0; i < kN; ++i) acc += Vector3::Dot(d.a[i], d.b[i]);
    // Marks the sum as used; without this the compiler could drop the whole loop.
    benchmark::DoNotOptimize(acc);
  });
}
void Float_Dot(benchmark::State& s) {
  Data& d = D();
  Run(s, kN, [&] {
    float acc = 0;
    for (std::size_t i = 0; i < kN; ++i) acc += d.fa[i].x * d.fb[i].x + d.fa[i].y * d.fb[i].y + d.fa[i].z * d.fb[i].z;
    benchmark::DoNotOptimize(acc);
  });
}
void Ours_Normalize(benchmark::State& s) {
  Data& d = D();
  Run(s, kN, [&] {
    for (std::size_t i = 0; i < kN; ++i) d.out[i] = Vector3::Normalize(d.a[i]);
    // The buffer's address escapes here, so the stores into it cannot be removed as unused.
    benchmark::DoNotOptimize(d.out.data());
  });
}
void Float_Normalize(benchmark::State& s) {
  Data& d = D();
  Run(s, kN, [&] {
    for (std::size_t i = 0; i < kN; ++i) {
      const F3 v = d.fa[i];
      const float ls = v.x * v.x + v.y * v.y + v.z * v.z;
      // A vector shorter than about 0.00316 is copied as it is, which also avoids dividing by
      // zero: a length of 0.003 squares to 0.000009, below the limit.
      if (ls < 1e-5f) {
        d.fout[i] = v;
        continue;
      }
      // One division and three multiplications take the place of three divisions.
      const float inv = 1.0f / std::sqrt(ls);
      d.fout[i] = {v.x * inv, v.y * inv, v.z * inv};
    }
    benchmark::DoNotOptimize(d.fout.data());
  });
}
void Ours_Cross(benchmark::State& s) {
  Data& d = D();
  Run(s, kN, [&] {
    for (std::size_t i = 0; i < kN; ++i) d.out[i] = Vector3::Cross(d.a[i], d.b[i]);
    benchmark::DoNotOptimize(d.out.data());
  });
}
void Float_Cross(benchmark::State& s) {
  Data& d = D();
  Run(s, kN, [&] {
    const F3* fa = d.fa.data();
    const F3* fb = d.fb.data();
    F3* fo = d.fout.data();
    for (std::size_t i = 0; i < kN; ++i) {
      // Both operands are copied before the store, so writing the result cannot change them
      // halfway through.
      const F3 a = fa[i], b = fb[i];
      fo[i] = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    benchmark::DoNotOptimize(d.fout.data());
  });
}
void Ours_MatPoint(benchmark::State& s) {
  Data& d = D();
  Run(s, kN, [&] {
    // With a local copy the compiler need not assume that each store into d.out may have altered
    // the matrix.
    const Matrix4x4 m = d.m;
    for (std::size_t i = 0; i < kN; ++i) Matrix4x4::TransformPosition(m, d.a[i], d.out[i]);
    benchmark::DoNotOptimize(d.out.data());
  });
}
void Float_MatPoint(benchmark::State& s) {
  Data& d = D();
  Run(s, kN, [&] {
    const F4x4 fm = d.fm;
    const float* m = fm.m;
    for (std::size_t i = 0; i < kN; ++i) {
      // An affine transform: the fourth row is not read and there is no divide by w. A first row
      // of (1, 0, 0, 5) takes x = 2 to 7.
      const F3 p = d.fa[i];
      d.fout[i] = {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                   m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
    }
    benchmark::DoNotOptimize(d.fout.data());
  });
}
void Ours_MatMat(benchmark::State& s) {
  Data& d = D();
  Run(s, kN, [&] {
    Matrix4x4 r = d.m;
    for (std::size_t i = 0; i < kN; ++i) {
      Matrix4x4::Multiply(d.n, d.m, r);
      // The operands are the same on each turn, so without this the repeated products could be
      // collapsed into one.
      benchmark::DoNotOptimize(r);
    }
  });
}
void Float_MatMat(benchmark::State& s) {
  Data& d = D();
  Run(s, kN, [&] {
    F4x4 r;
    for (std::size_t i = 0; i < kN; ++i) {
      for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
          float acc = 0;
          // Row of fn times column of fm, the same operand order as Multiply(d.n, d.m, r).
          for (int k = 0; k < 4; ++k) acc += d.fn.m[row * 4 + k] * d.fm.m[k * 4 + col];
          r.m[row * 4 + col] = acc;
        }
      benchmark::DoNotOptimize(r);
    }
  });
}
void Ours_QuatVec(benchmark::State& s) {
  Data& d = D();
  Run(s, kN, [&] {
    const Quaternion q = d.q;
    for (std::size_t i = 0; i < kN; ++i) Quaternion::Rotate(q, d.a[i], d.out[i]);
    benchmark::DoNotOptimize(d.out.data());
  });
}
void Float_QuatVec(benchmark::State& s) {
  Data& d = D();
  const float x = d.q.x, y = d.q.y, z = d.q.z, w = d.q.w;
  Run(s, kN, [&] {
    for (std::size_t i = 0; i < kN; ++i) {
      // Expands the unit quaternion into a rotation matrix. These terms do not depend on i, so the
      // compiler is free to move them out of the loop.
      const float x2 = x * x, y2 = y * y, z2 = z * z, xy = x * y, xz = x * z, yz = y * z;
      const float xw = x * w, yw = y * w, zw = z * w;
      const float a00 = 1 - 2 * (y2 + z2), a01 = 2 * (xy - zw), a02 = 2 * (xz + yw);
      const float a10 = 2 * (xy + zw), a11 = 1 - 2 * (x2 + z2), a12 = 2 * (yz - xw);
      const float a20 = 2 * (xz - yw), a21 = 2 * (yz + xw), a22 = 1 - 2 * (x2 + y2);
      const F3 v = d.fa[i];
      d.fout[i] = {a00 * v.x + a01 * v.y + a02 * v.z, a10 * v.x + a11 * v.y + a12 * v.z,
                   a20 * v.x + a21 * v.y + a22 * v.z};
    }
    benchmark::DoNotOptimize(d.fout.data());
  });
}

constexpr std::size_t kDraws = 10'000'000;
void Ours_RandomNext(benchmark::State& s) {
  Run(s, kDraws, [&] {
    // Seeded anew in each iteration, so each one draws the same sequence.
    FixRandom r(12345);
    std::int64_t acc = 0;
    for (std::size_t i = 0; i < kDraws; ++i) acc += r.Next();
    benchmark::DoNotOptimize(acc);
  });
}
void Minstd_RandomNext(benchmark::State& s) {
  Run(s, kDraws, [&] {
    std::minstd_rand r(12345);
    std::int64_t acc = 0;
    // The draws stay below 2^31, so ten million of them add up to far less than the 64-bit limit.
    for (std::size_t i = 0; i < kDraws; ++i) acc += static_cast<std::int64_t>(r());
    benchmark::DoNotOptimize(acc);
  });
}
void Ours_RandomOne(benchmark::State& s) {
  Run(s, kDraws, [&] {
    FixRandom r(12345);
    std::int64_t acc = 0;
    for (std::size_t i = 0; i < kDraws; ++i) acc += r.One().RawValue();
    benchmark::DoNotOptimize(acc);
  });
}
// The reference fraction: minstd_rand's draw scaled to Q32.32 by one integer division.
void Minstd_RandomOne(benchmark::State& s) {
  Run(s, kDraws, [&] {
    std::minstd_rand r(12345);
    std::int64_t acc = 0;
    // A draw is at most 2^31 - 2, so the shifted value still fits in a signed 64-bit integer. The
    // quotient is below 2^32, a fraction under one: a draw of 2^30 gives about 2^31, or one half.
    for (std::size_t i = 0; i < kDraws; ++i) acc += (static_cast<std::int64_t>(r()) << 32) / 2147483647;
    benchmark::DoNotOptimize(acc);
  });
}

// PAIR(Dot, Float) registers Ours_Dot as "Ours/Dot" and Float_Dot as "Float/Dot". RatioReporter
// splits these names at the slash, so the prefix "Ours" and the shared part after it must stay as
// they are.
#define PAIR(op, ref)                                                             \
  BENCHMARK(Ours_##op)->Name("Ours/" #op)->Unit(benchmark::kMillisecond);         \
  BENCHMARK(ref##_##op)->Name(#ref "/" #op)->Unit(benchmark::kMillisecond);
PAIR(Dot, Float)
PAIR(Normalize, Float)
PAIR(Cross, Float)
PAIR(MatPoint, Float)
PAIR(MatMat, Float)
PAIR(QuatVec, Float)
PAIR(RandomNext, Minstd)
PAIR(RandomOne, Minstd)

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With --benchmark_repetitions the median of the repetitions counts, else the single run.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      const std::string name = run.run_name.str();
      const auto slash = name.find('/');
      // "Ours/Dot" is filed under operation "Dot", side "Ours".
      auto& t = times_[name.substr(slash + 1)];
      const std::string side = name.substr(0, slash);
      // Once a median is stored for a name, single repetitions no longer overwrite it, whichever
      // order the runs are reported in.
      if (median || !medians_.contains(name)) t[side] = run.GetAdjustedCPUTime();
      if (median) medians_.insert(name);
      const auto a = run.counters.find("allocs");
      // The median row carries the counter too; adding it would count allocations twice.
      if (!median && a != run.counters.end()) allocs_ += static_cast<std::uint64_t>(a->second.value);
    }
  }
  void PrintRatios() const {
    std::printf("\nours / reference time per operation (target at most 1.5)\n");
    for (const auto& [op, t] : times_) {
      const auto ours = t.find("Ours");
      // Needs both sides, since a filter may have dropped one.
      if (ours == t.end() || t.size() != 2) continue;
      // The map holds exactly two entries here, so the reference is whichever one is not ours.
      const auto ref = ours == t.begin() ? std::next(t.begin()) : t.begin();
      // The times are milliseconds per iteration, the unit set by PAIR. Both sides run the same
      // number of operations per iteration, so the ratio also holds per operation.
      std::printf("  %-10s ours %8.3f ms, %s %8.3f ms, ratio %.2f\n", op.c_str(), ours->second, ref->first.c_str(),
                  ref->second, ours->second / ref->second);
    }
    std::printf("heap allocations in timed loops: %llu\n", static_cast<unsigned long long>(allocs_));
  }

 private:
  // Operation name, then side, then CPU time.
  std::map<std::string, std::map<std::string, double>> times_;
  std::set<std::string> medians_;
  std::uint64_t allocs_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // A mistyped flag stops the program here before anything is measured.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
