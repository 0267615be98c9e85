#pragma once
// Signed Q32.32 fixed-point number: a raw int64 whose value is raw / 2^32. Addition, subtraction
// and the product wrap (two's complement, no overflow check, no UB).
#include <compare>
#include <cstdint>

namespace Tarsk {

class Fix64 {
 public:
  constexpr Fix64() = default;
  static constexpr Fix64 FromRaw(std::int64_t raw) { return Fix64(raw); }
  static constexpr Fix64 FromInt(std::int32_t v) { return Fix64(static_cast<std::int64_t>(static_cast<std::uint64_t>(std::int64_t{v}) << 32)); }
  constexpr std::int64_t RawValue() const { return raw_; }
  // For display only.
  double ToDouble() const { return static_cast<double>(raw_) / 4294967296.0; }

  friend constexpr Fix64 operator+(Fix64 a, Fix64 b) {
    return Fix64(static_cast<std::int64_t>(static_cast<std::uint64_t>(a.raw_) + static_cast<std::uint64_t>(b.raw_)));
  }
  friend constexpr Fix64 operator-(Fix64 a, Fix64 b) {
    return Fix64(static_cast<std::int64_t>(static_cast<std::uint64_t>(a.raw_) - static_cast<std::uint64_t>(b.raw_)));
  }
  // (lo(p) lo(q) >> 32, logical) + lo(p) hi(q) + hi(p) lo(q) + (hi(p) hi(q) << 32): lo unsigned,
  // hi signed, no rounding.
  friend constexpr Fix64 operator*(Fix64 a, Fix64 b) {
    const std::uint64_t plo = static_cast<std::uint32_t>(a.raw_);
    const std::uint64_t qlo = static_cast<std::uint32_t>(b.raw_);
    const std::int64_t phi = a.raw_ >> 32;
    const std::int64_t qhi = b.raw_ >> 32;
    const std::uint64_t ll = (plo * qlo) >> 32;
    const std::uint64_t lh = static_cast<std::uint64_t>(static_cast<std::int64_t>(plo) * qhi);
    const std::uint64_t hl = static_cast<std::uint64_t>(phi * static_cast<std::int64_t>(qlo));
    const std::uint64_t hh = static_cast<std::uint64_t>(phi * qhi) << 32;
    return Fix64(static_cast<std::int64_t>(ll + lh + hl + hh));
  }
  friend constexpr bool operator==(Fix64 a, Fix64 b) { return a.raw_ == b.raw_; }
  friend constexpr auto operator<=>(Fix64 a, Fix64 b) { return a.raw_ <=> b.raw_; }

 private:
  constexpr explicit Fix64(std::int64_t raw) : raw_(raw) {}
  std::int64_t raw_ = 0;
};

}  // namespace Tarsk
