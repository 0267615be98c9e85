/*
 * Supplies the basic steps for turning values into JSON text and back. The writers append to a
 * string owned by the caller, so nested values build up one buffer. Reading first parses the whole
 * text into a Boost.JSON tree; the converters then turn single nodes into C++ values, and a
 * mismatch throws DecodeError with the member's name. Doubles and byte arrays have matching write
 * and read rules that must change together.
 */
#include "platform/serializer/json_serializer.h"

#include <cmath>
#include <limits>

namespace Platform::detail {
namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The phrases are worded to complete the "expected ..., got ..." message of ThrowJsonType.
const char* KindName(const boost::json::value& j) {
  switch (j.kind()) {
    case boost::json::kind::null: return "null";
    case boost::json::kind::bool_: return "a flag";
    case boost::json::kind::int64:
    case boost::json::kind::uint64: return "an integer";
    case boost::json::kind::double_: return "a number";
    case boost::json::kind::string: return "a text";
    case boost::json::kind::array: return "an array";
    case boost::json::kind::object: return "an object";
  }
  return "a value";
}

// Folds only ASCII letters and ignores the locale; any other byte, including those of UTF-8
// sequences, must match exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

void JsonWriteString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  // Start of the stretch not yet copied. Plain characters are appended in bulk when an escape
  // interrupts them: for a"b, the quote at index 1 flushes a, writes the escape and moves run to
  // 2, and the final append adds b.
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not look like control characters and pass
    // through unchanged.
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
  }
  out.append(s.data() + run, s.size() - run);
  out.push_back('"');
}

void JsonWriteDouble(std::string& out, double v) {
  // JSON has no literal for NaN or the infinities, so they are written as strings, which
  // JsonToDouble recognises by exactly these spellings.
  if (std::isnan(v)) {
    out += "\"NaN\"";
    return;
  }
  if (std::isinf(v)) {
    out += v > 0 ? "\"Infinity\"" : "\"-Infinity\"";
    return;
  }
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  const std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  out += s;
  // The shortest form of 3 is "3", which would read back as an integer; it becomes "3.0". Forms
  // with an exponent, such as "1e+20", are already unmistakable.
  if (s.find_first_of(".e") == std::string_view::npos) out += ".0";
}

void JsonWriteBase64(std::string& out, const Bytes& b) {
  out.push_back('"');
  std::size_t i = 0;
  for (; i + 3 <= b.size(); i += 3) {
    // Packs three bytes into 24 bits and cuts them into four 6-bit indexes. Bytes 1, 2, 3 give
    // 0x010203, indexes 0, 16, 8, 3 and the text AQID.
    const std::uint32_t n = (b[i] << 16) | (b[i + 1] << 8) | b[i + 2];
    out.push_back(kBase64[n >> 18]);
    out.push_back(kBase64[(n >> 12) & 63]);
    out.push_back(kBase64[(n >> 6) & 63]);
    out.push_back(kBase64[n & 63]);
  }
  // One leftover byte gives two characters and "==", two give three and "=". The missing bytes
  // count as zero bits.
  if (i < b.size()) {
    const std::uint32_t n = (b[i] << 16) | (i + 1 < b.size() ? b[i + 1] << 8 : 0);
    out.push_back(kBase64[n >> 18]);
    out.push_back(kBase64[(n >> 12) & 63]);
    out.push_back(i + 1 < b.size() ? kBase64[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  out.push_back('"');
}

Bytes Base64Decode(std::string_view text, const char* name) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  auto fail = [&]() -> Bytes {
    throw DecodeError(std::string("json: ") + name + ": invalid Base64 text");
  };
  // Padding is mandatory, and line breaks or spaces are not skipped. Empty text passes and gives
  // an empty result.
  if (text.size() % 4 != 0) return fail();
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int q[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding is legal only in the last two places of the final group; elsewhere '=' falls
      // through and fails the alphabet lookup.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        q[k] = 0;
        ++pad;
        continue;
      }
      // Once padding has begun nothing else may follow, so "AQ=A" is rejected.
      if (pad) return fail();
      q[k] = value(c);
      if (q[k] < 0) return fail();
    }
    const std::uint32_t n = (q[0] << 18) | (q[1] << 12) | (q[2] << 6) | q[3];
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    // Each padding character removes one output byte: "AQ==" yields just the byte 1.
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

void ThrowJsonWriteTooDeep() {
  throw SerializerError("json: values nested deeper than " + std::to_string(MaxJsonDepth));
}

boost::json::value JsonParse(std::string_view text) {
  boost::json::parse_options opt;
  opt.max_depth = MaxJsonDepth;
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(text, ec, {}, opt);
  // Parse errors arrive as an error code, so callers see the same exception type as for a wrong
  // member type. Nesting beyond MaxJsonDepth fails here too.
  if (ec) throw DecodeError("json: " + ec.message());
  return v;
}

// The converters below end with this call and return nothing after it, so it must throw on every
// path.
void ThrowJsonType(const char* name, const char* expected, const boost::json::value& j) {
  throw DecodeError(std::string("json: ") + name + ": expected " + expected + ", got " + KindName(j));
}

std::int64_t JsonToInt64(const boost::json::value& j, const char* name) {
  switch (j.kind()) {
    case boost::json::kind::int64: return j.get_int64();
    case boost::json::kind::uint64:
      if (j.get_uint64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(j.get_uint64());
      break;
    case boost::json::kind::double_: {
      const double d = j.get_double();
      // Whole-valued doubles such as 3.0 count as integers. The upper bound is exclusive because
      // 2^63 itself does not fit, while -2^63 does; NaN fails the floor comparison and the
      // infinities fail the range.
      if (d == std::floor(d) && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
        return static_cast<std::int64_t>(d);
      break;
    }
    default: break;
  }
  ThrowJsonType(name, "an integer in range", j);
}

std::uint64_t JsonToUInt64(const boost::json::value& j, const char* name) {
  switch (j.kind()) {
    case boost::json::kind::uint64: return j.get_uint64();
    case boost::json::kind::int64:
      if (j.get_int64() >= 0) return static_cast<std::uint64_t>(j.get_int64());
      break;
    case boost::json::kind::double_: {
      const double d = j.get_double();
      // Here the exclusive bound is 2^64, since casting a double outside the target's range is
      // undefined behaviour.
      if (d == std::floor(d) && d >= 0 && d < 1.8446744073709552e19) return static_cast<std::uint64_t>(d);
      break;
    }
    default: break;
  }
  ThrowJsonType(name, "an integer in range", j);
}

double JsonToDouble(const boost::json::value& j, const char* name) {
  switch (j.kind()) {
    case boost::json::kind::double_: return j.get_double();
    // Integers beyond 2^53 in magnitude may be rounded to the nearest double.
    case boost::json::kind::int64: return static_cast<double>(j.get_int64());
    case boost::json::kind::uint64: return static_cast<double>(j.get_uint64());
    case boost::json::kind::string: {
      const auto& s = j.get_string();
      if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
      if (s == "Infinity") return std::numeric_limits<double>::infinity();
      if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
      break;
    }
    default: break;
  }
  ThrowJsonType(name, "a number", j);
}

const boost::json::value* JsonFindMember(const boost::json::object& o, std::string_view key) {
  // An exact match takes precedence over member order. In {"ID":1,"id":2}, looking up "id" finds
  // 2, whereas "Id" falls back to the first case-insensitive match, 1. The pointer refers into the
  // object and is valid only while that member stays in place.
  if (auto it = o.find(key); it != o.end()) return &it->value();
  for (const auto& kv : o)
    if (EqualsIgnoreCase(kv.key(), key)) return &kv.value();
  return nullptr;
}

}  // namespace Platform::detail
