// BigNumber beside GMP (mpz_t) on the same mix: + - x / by a value, the float multiplier,
// comparisons, and the cached order and cut of every result (GMP: mpz_sizeinbase and one
// division). Values run from 10^3 to 10^171, results capped at 10^171 - 1 on both sides.
// Format("DYNAMIC4 C") is measured beside mpz_get_str with the same slicing. Allocations per
// arithmetic result of ours are counted (global operator new).
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <atomic>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "common/bignumber/big_number.h"
#include "common/bignumber/big_number_dictionary.h"
#include "common/math/qv_math_rounding.h"

namespace {
// Runs one arithmetic mix and one formatting step twice, with BigNumber and with GMP, over the
// same 10,000 decimal strings. The strings are made once, on first use, and are parsed outside the
// timed loops. On the GMP side Finish follows each operation to apply the cap and derive order and
// cut. The reporter keeps the least CPU time per run name, and main prints the ratios once the run
// is over.
std::atomic<long> g_allocs{0};
}  // namespace

// Out of line, so the compiler pairs no inlined free with a new-expression.
[[gnu::noinline]] void* operator new(std::size_t n) {
  // A bare count needs no ordering between threads. The default operator new[] calls this
  // function, so arrays are counted too; GMP's default allocator uses malloc directly and is not.
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Tarsk::BigNumber;
constexpr int kValues = 10000;

// Built once with a fixed seed, so both sides and repeated runs work on the same values. The first
// digit is 1 to 9, which makes each string's length its true number of digits.
const std::vector<std::string>& Digits() {
  static const std::vector<std::string> v = [] {
    std::mt19937_64 rng(171);
    std::vector<std::string> out;
    for (int i = 0; i < kValues; ++i) {
      const int n = 4 + static_cast<int>(rng() % 168);  // 10^3 .. 10^171 - 1
      std::string s(1, static_cast<char>('1' + rng() % 9));
      for (int k = 1; k < n; ++k) s += static_cast<char>('0' + rng() % 10);
      out.push_back(s);
    }
    return out;
  }();
  return v;
}

const float kMuls[] = {1.5f, 0.333f, 2.0f, 1.125f};

void BM_Ours(benchmark::State& state) {
  std::vector<BigNumber> v;
  for (const auto& d : Digits()) v.emplace_back(std::string_view(d));
  long results = 0;
  long allocs = 0;
  float sink = 0;
  for (auto _ : state) {
    const long before = g_allocs.load(std::memory_order_relaxed);
    for (int i = 0; i < kValues; ++i) {
      const BigNumber& a = v[static_cast<std::size_t>(i)];
      const BigNumber& b = v[static_cast<std::size_t>((i + 1) % kValues)];
      const BigNumber s = a + b;
      const BigNumber d = a - b;
      const BigNumber p = a * b;
      const BigNumber q = p / b;
      const BigNumber f = a * kMuls[i & 3];
      sink += s.GetCutValue() + d.GetCutValue() + p.GetCutValue() + q.GetCutValue() + f.GetCutValue();
      sink += static_cast<float>(s.GetOrder()) + static_cast<float>(p.GetOrder()) + (a < b ? 1.0f : 0.0f) +
              (s >= p ? 1.0f : 0.0f);
      // The two comparisons yield no BigNumber and are left out of the average.
      results += 5;
    }
    allocs += g_allocs.load(std::memory_order_relaxed) - before;
  }
  benchmark::DoNotOptimize(sink);
  state.counters["allocs_per_result"] = static_cast<double>(allocs) / static_cast<double>(results);
}

// GMP with the same steps: cap, order from mpz_sizeinbase (corrected), cut from one division.
struct Gmp {
  mpz_t pow[173];
  mpz_t cap;
  Gmp() {
    for (int i = 0; i <= 172; ++i) {
      mpz_init(pow[i]);
      mpz_ui_pow_ui(pow[i], 10, static_cast<unsigned long>(i));
    }
    mpz_init(cap);
    mpz_sub_ui(cap, pow[171], 1);
  }
  ~Gmp() {
    for (auto& p : pow) mpz_clear(p);
    mpz_clear(cap);
  }
};

struct Derived {
  int order;
  float cut;
};

// Caps x in place, so later steps see the capped value; mag and head are scratch numbers that get
// overwritten. The cap needs no lower side here: the difference of two positive values within the
// cap stays above its negative.
Derived Finish(Gmp& g, mpz_ptr x, mpz_ptr mag, mpz_ptr head) {
  if (mpz_cmp(x, g.cap) > 0) mpz_set(x, g.cap);
  mpz_abs(mag, x);
  int digits = static_cast<int>(mpz_sizeinbase(mag, 10));
  // mpz_sizeinbase may report one digit too many in base 10: 999 reported as 4 is below 10^3 and
  // becomes 3. The first test keeps zero at one digit.
  if (digits > 1 && mpz_cmp(mag, g.pow[digits - 1]) < 0) --digits;
  float cut;
  if (digits <= 3) {
    cut = static_cast<float>(mpz_get_si(mag));
  } else {
    // Takes the leading group of one to three digits and one digit more. 12,345 has 5 digits, so
    // lead is 3, the division by 10^2 gives 123 and the cut is 12.3, truncated and not rounded;
    // the order is 4 / 3 = 1.
    const int lead = (digits - 1) % 3 + 2;
    mpz_tdiv_q(head, mag, g.pow[digits - lead]);
    cut = static_cast<float>(mpz_get_si(head)) / 10.0f;
  }
  return {(digits - 1) / 3, mpz_sgn(x) < 0 ? -cut : cut};
}

void BM_Gmp(benchmark::State& state) {
  Gmp g;
  // mpz_t is an array type and cannot be a vector element, so the underlying struct is stored.
  std::vector<__mpz_struct> v(kValues);
  for (int i = 0; i < kValues; ++i) mpz_init_set_str(&v[static_cast<std::size_t>(i)], Digits()[static_cast<std::size_t>(i)].c_str(), 10);
  mpz_t s, d, p, q, f, mag, head;
  for (auto* z : {&s, &d, &p, &q, &f, &mag, &head}) mpz_init(*z);
  float sink = 0;
  for (auto _ : state) {
    for (int i = 0; i < kValues; ++i) {
      mpz_ptr a = &v[static_cast<std::size_t>(i)];
      mpz_ptr b = &v[static_cast<std::size_t>((i + 1) % kValues)];
      mpz_add(s, a, b);
      const Derived ds = Finish(g, s, mag, head);
      mpz_sub(d, a, b);
      const Derived dd = Finish(g, d, mag, head);
      mpz_mul(p, a, b);
      const Derived dp = Finish(g, p, mag, head);
      // Finish has capped p in place, so the quotient equals a only where the product stayed
      // within the cap. b is at least 1,000 and so not zero.
      mpz_tdiv_q(q, p, b);
      const Derived dq = Finish(g, q, mag, head);
      // The multiplier's general branch (every value here is at least 1,000).
      const float mul = kMuls[i & 3];
      // Turns the multiplier into whole hundredths. 1.125 gives 112.5, which nearbyint in the
      // default mode rounds to the even 112; 0.333 gives 33, so 1,000 becomes 330.
      const double r2 = std::nearbyint(static_cast<double>(mul) * 100.0) / 100.0;
      const std::int32_t m = Tarsk::QvMath::RoundToInt(static_cast<float>(r2) * 100.0f);
      mpz_mul_si(f, a, m);
      mpz_tdiv_q_ui(f, f, 100);
      const Derived df = Finish(g, f, mag, head);
      sink += ds.cut + dd.cut + dp.cut + dq.cut + df.cut;
      sink += static_cast<float>(ds.order) + static_cast<float>(dp.order) + (mpz_cmp(a, b) < 0 ? 1.0f : 0.0f) +
              (mpz_cmp(s, p) >= 0 ? 1.0f : 0.0f);
    }
  }
  benchmark::DoNotOptimize(sink);
  for (auto& z : v) mpz_clear(&z);
  for (auto* z : {&s, &d, &p, &q, &f, &mag, &head}) mpz_clear(*z);
}

void BM_FormatOurs(benchmark::State& state) {
  std::vector<BigNumber> v;
  for (const auto& d : Digits()) v.emplace_back(std::string_view(d));
  const auto en = Tarsk::BigNumberLocalizator::GetSimpleDictionary("English");
  std::size_t sink = 0;
  for (auto _ : state) {
    for (const BigNumber& x : v) sink += x.Format("DYNAMIC4 C", en.get()).size();
  }
  benchmark::DoNotOptimize(sink);
}

void BM_FormatGmp(benchmark::State& state) {
  Gmp g;
  std::vector<__mpz_struct> v(kValues);
  for (int i = 0; i < kValues; ++i) mpz_init_set_str(&v[static_cast<std::size_t>(i)], Digits()[static_cast<std::size_t>(i)].c_str(), 10);
  const Tarsk::BigNumberDictionaryEN en;
  std::size_t sink = 0;
  char buf[200];
  for (auto _ : state) {
    for (auto& x : v) {
      mpz_get_str(buf, 10, &x);
      const std::string t(buf);
      // 12345 has r 2 and shows 12.34, 123456 has r 0 and shows 123.4, 1234567 has r 1 and shows
      // 1.23. The values have at least four digits, so lead + n stays within the string.
      const std::size_t r = t.size() % 3;
      const std::size_t lead = r == 0 ? 3 : r;
      const std::size_t n = lead == 3 ? 1 : 2;
      std::string out(t, 0, lead);
      const std::string_view digits(t.data() + lead, n);
      // A fraction of zeros alone is dropped with its point: 12003 gives 12, while 12300 keeps
      // 12.30.
      if (digits.find_first_not_of('0') != std::string_view::npos) {
        out += '.';
        out.append(digits);
      }
      out += ' ';
      out += en.GetTranslatedOrder(static_cast<Tarsk::BigNumberOrder>((t.size() - 1) / 3));
      sink += out.size();
    }
  }
  benchmark::DoNotOptimize(sink);
  for (auto& z : v) mpz_clear(&z);
}

// The ratios divide adjusted times as they come, so both sides of a pair need the same unit.
BENCHMARK(BM_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Gmp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FormatOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FormatGmp)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      // CPU time, the least over repetitions: the machine may be shared.
      auto [it, fresh] = times_.try_emplace(run.run_name.str(), run.GetAdjustedCPUTime());
      if (!fresh) it->second = std::min(it->second, run.GetAdjustedCPUTime());
      // BM_Ours alone sets this counter; the value of its last repetition is kept.
      if (auto it = run.counters.find("allocs_per_result"); it != run.counters.end()) allocs_ = it->second;
    }
  }
  void PrintRatios() const {
    // Gives 0 when one side of the pair did not run.
    auto ratio = [&](const char* ours, const char* ref) {
      const auto a = times_.find(ours), b = times_.find(ref);
      return a == times_.end() || b == times_.end() ? 0.0 : a->second / b->second;
    };
    std::printf("\narithmetic mix, ours / GMP: %.2f (target at most 2), allocations per result: %.3f\n",
                ratio("BM_Ours", "BM_Gmp"), allocs_);
    std::printf("Format(\"DYNAMIC4 C\"), ours / mpz_get_str + slicing: %.2f\n",
                ratio("BM_FormatOurs", "BM_FormatGmp"));
  }

 private:
  std::map<std::string, double> times_;
  double allocs_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
