#pragma once
// Protocol Buffers wire primitives: varint helpers and a bounded reader.
// ProtoReader never reads past its end: every length is checked against the bytes left,
// varints are at most ten bytes, nested readers are at most MaxNestingDepth deep; any
// violation throws DecodeError.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/serializer/serializer_error.h"

namespace Platform {

static_assert(std::endian::native == std::endian::little, "wire code assumes little-endian");

enum class WireType : std::uint8_t {
  Varint = 0,
  Fixed64 = 1,
  Len = 2,
  StartGroup = 3,
  EndGroup = 4,
  Fixed32 = 5
};

constexpr std::size_t VarintSize(std::uint64_t v) {
  return v < 0x80 ? 1 : (static_cast<std::size_t>(std::bit_width(v)) + 6) / 7;
}

inline std::uint8_t* WriteVarint(std::uint8_t* p, std::uint64_t v) {
  while (v >= 0x80) {
    *p++ = static_cast<std::uint8_t>(v | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<std::uint8_t>(v);
  return p;
}

constexpr std::uint64_t ZigZag(std::int64_t v) {
  return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}
constexpr std::int64_t UnZigZag(std::uint64_t v) {
  return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

const char* WireTypeName(WireType wt);

class ProtoReader {
 public:
  ProtoReader(const std::uint8_t* data, std::size_t size, int depth = 0)
      : p_(data), end_(data + size), depth_(depth) {}
  explicit ProtoReader(std::span<const std::uint8_t> bytes, int depth = 0)
      : ProtoReader(bytes.data(), bytes.size(), depth) {}

  bool AtEnd() const { return p_ == end_; }
  std::size_t Remaining() const { return static_cast<std::size_t>(end_ - p_); }
  int Depth() const { return depth_; }

  std::uint64_t ReadVarint() {
    if (p_ != end_ && *p_ < 0x80) return *p_++;
    return ReadVarintSlow();
  }

  // Reads the next tag; false at the end of the input.
  bool NextTag(std::uint32_t& field, WireType& wire) {
    if (p_ == end_) return false;
    std::uint64_t tag = ReadVarint();
    const std::uint64_t wt = tag & 7;
    if (tag >> 3 == 0 || tag >> 3 > 0x1FFFFFFF || wt > 5) BadTag(tag);
    field = static_cast<std::uint32_t>(tag >> 3);
    wire = static_cast<WireType>(wt);
    return true;
  }

  std::uint64_t ReadFixed64() {
    Need(8);
    std::uint64_t v;
    std::memcpy(&v, p_, 8);
    p_ += 8;
    return v;
  }
  std::uint32_t ReadFixed32() {
    Need(4);
    std::uint32_t v;
    std::memcpy(&v, p_, 4);
    p_ += 4;
    return v;
  }

  // A length-delimited payload; the length is checked against the bytes left.
  std::span<const std::uint8_t> ReadLen() {
    const std::uint64_t n = ReadVarint();
    if (n > Remaining()) LengthPastEnd(n);
    std::span<const std::uint8_t> s(p_, static_cast<std::size_t>(n));
    p_ += n;
    return s;
  }

  // A reader over a nested message, one level deeper.
  ProtoReader Nested() {
    if (depth_ + 1 > kMaxDepth) TooDeep();
    auto s = ReadLen();
    return ProtoReader(s.data(), s.size(), depth_ + 1);
  }

  void Skip(WireType wire);

  [[noreturn]] static void WrongWireType(std::uint32_t field, WireType got, WireType expected);

 private:
  static constexpr int kMaxDepth = 100;

  void Need(std::size_t n) const {
    if (n > Remaining()) Truncated(n);
  }
  std::uint64_t ReadVarintSlow();
  [[noreturn]] void Truncated(std::size_t n) const;
  [[noreturn]] void LengthPastEnd(std::uint64_t n) const;
  [[noreturn]] void BadTag(std::uint64_t tag) const;
  [[noreturn]] void TooDeep() const;

  const std::uint8_t* p_;
  const std::uint8_t* end_;
  int depth_;
};

}  // namespace Platform
