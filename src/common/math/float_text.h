#pragma once
// Float helpers shared by the vector kits: the shortest round-trip text (locale-free) and a hash
// under which equal floats (0 and -0, any two NaNs) hash equally.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace Tarsk::FloatText {

inline void Append(std::string& out, float f) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, f);
  out.append(buf, r.ptr);
}

inline std::string Of(float f) {
  std::string s;
  Append(s, f);
  return s;
}

inline std::int32_t Hash(float f) {
  if (f == 0.0f) return 0;
  if (std::isnan(f)) return 0x7fc00000;
  return static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(f));
}

// Component equality of the Qv vectors: two NaNs count as equal, 0 equals -0.
inline bool Same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace Tarsk::FloatText
