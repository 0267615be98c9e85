/*
 * Writes values as JSON text and reads them back through two recursive templates, JsonWrite and
 * JsonRead, which pick a branch at compile time from the value's type. Writing appends straight to
 * one string and carries a depth that grows inside each list, map, pair and record, so a cycle of
 * shared records ends in an error instead of exhausting the stack. Reading first parses the whole
 * text into a Boost.JSON tree, then copies that tree into an existing instance, passing down the
 * nearest member name for error messages. The public functions are thin entry points over this
 * pair.
 */
#pragma once
// The JSON serializer for records (see record.h for the member kinds), Boost.JSON underneath.
//
//   std::string text = Platform::JsonEncode(record);
//   auto r = Platform::JsonDecode<TaptapProfileResponse>(text);  // or from a byte span
//   Platform::JsonMerge(text, instance);
//
// A record is one object with one key per member, spelled as the member and in member order;
// absent text and records are null, flags true/false, enumerations and integers numbers,
// doubles shortest round-trip numbers (NaN/Infinity as the strings "NaN", "Infinity",
// "-Infinity"), date-times "MM/dd/yyyy HH:mm:ss", bytes Base64 text, maps objects (integer keys
// as their decimal text), pairs {"Key":..,"Value":..}. Any other type is the JSON value itself.
// Decoding matches keys exactly, then ignoring case; unknown keys are skipped, missing ones
// leave the member as it was. Malformed or mistyped input: DecodeError.
#include <boost/json.hpp>
#include <charconv>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/serializer/record.h"
#include "platform/serializer/serializer_error.h"

namespace Platform {
namespace detail {

// JsonWrite throws when a list, map, pair or record opens at a depth above this. The outermost
// value has depth 0, so 129 nested levels pass and the 130th throws.
inline constexpr int MaxJsonDepth = 128;

void JsonWriteString(std::string& out, std::string_view s);
void JsonWriteDouble(std::string& out, double v);
void JsonWriteBase64(std::string& out, const Bytes& b);
[[noreturn]] void ThrowJsonWriteTooDeep();

boost::json::value JsonParse(std::string_view text);
[[noreturn]] void ThrowJsonType(const char* name, const char* expected, const boost::json::value& j);
std::int64_t JsonToInt64(const boost::json::value& j, const char* name);
std::uint64_t JsonToUInt64(const boost::json::value& j, const char* name);
double JsonToDouble(const boost::json::value& j, const char* name);
Bytes Base64Decode(std::string_view text, const char* name);
const boost::json::value* JsonFindMember(const boost::json::object& o, std::string_view key);

// Declared ahead because JsonWriteKey calls it before its definition.
template <class T>
void JsonWrite(std::string& out, const T& v, int depth);
template <class T>
void JsonRead(const boost::json::value& j, T& v, const char* name);

template <class K>
void JsonWriteKey(std::string& out, const K& k) {
  if constexpr (std::is_same_v<K, std::string>) {
    JsonWriteString(out, k);
  } else if constexpr (VarintScalar<K>) {
    // A JSON key must be text, so the number is written between quotes: key 7 becomes "7". The
    // scalar branches never test the depth, so 0 will do.
    out.push_back('"');
    JsonWrite(out, k, 0);
    out.push_back('"');
  } else {
    static_assert(AlwaysFalse<K>, "JSON map keys must be text or integers");
  }
}

template <class K>
K JsonReadKey(std::string_view key, const char* name) {
  if constexpr (std::is_same_v<K, std::string>) {
    return std::string(key);
  } else if constexpr (std::is_enum_v<K>) {
    // The number is not checked against the named enumerators.
    return static_cast<K>(JsonReadKey<std::underlying_type_t<K>>(key, name));
  } else {
    K k{};
    auto [p, ec] = std::from_chars(key.data(), key.data() + key.size(), k);
    // Both tests are needed: from_chars reports an empty key or a number too large for K through
    // ec, but for "12x" it succeeds and merely stops at the x.
    if (ec != std::errc() || p != key.data() + key.size())
      throw DecodeError(std::string("json: ") + name + ": map key \"" + std::string(key) +
                        "\" is not an integer of the key type");
    return k;
  }
}

template <class T>
void JsonWrite(std::string& out, const T& v, int depth) {
  // Must come before the integer branch, because bool also counts as an integral type and to_chars
  // does not accept it.
  if constexpr (std::is_same_v<T, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_enum_v<T>) {
    JsonWrite(out, static_cast<std::underlying_type_t<T>>(v), depth);
  } else if constexpr (std::is_integral_v<T>) {
    // The longest 64-bit integer text, "-9223372036854775808", has 20 characters, so the
    // conversion cannot run out of room and its error code is not tested.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
  } else if constexpr (std::is_floating_point_v<T>) {
    JsonWriteDouble(out, static_cast<double>(v));
  } else if constexpr (std::is_same_v<T, std::string>) {
    JsonWriteString(out, v);
  } else if constexpr (std::is_same_v<T, Bytes>) {
    JsonWriteBase64(out, v);
  } else if constexpr (std::is_same_v<T, DateTime>) {
    JsonWriteString(out, v.ToJsonText());
  } else if constexpr (Shared<T> || Optional<T>) {
    // A handle adds no brackets, so the depth stays as it is; the record or list it holds raises
    // it.
    if (v)
      JsonWrite(out, *v, depth);
    else
      out += "null";
  } else if constexpr (Vector<T>) {
    if (depth > MaxJsonDepth) ThrowJsonWriteTooDeep();
    out.push_back('[');
    bool first = true;
    for (const auto& e : v) {
      if (!first) out.push_back(',');
      first = false;
      JsonWrite(out, e, depth + 1);
    }
    out.push_back(']');
  } else if constexpr (Map<T>) {
    if (depth > MaxJsonDepth) ThrowJsonWriteTooDeep();
    out.push_back('{');
    bool first = true;
    for (const auto& [k, e] : v) {
      if (!first) out.push_back(',');
      first = false;
      JsonWriteKey(out, k);
      out.push_back(':');
      JsonWrite(out, e, depth + 1);
    }
    out.push_back('}');
  } else if constexpr (Pair<T>) {
    if (depth > MaxJsonDepth) ThrowJsonWriteTooDeep();
    out += "{\"Key\":";
    JsonWrite(out, v.first, depth + 1);
    out += ",\"Value\":";
    JsonWrite(out, v.second, depth + 1);
    out.push_back('}');
  } else if constexpr (Record<T>) {
    if (depth > MaxJsonDepth) ThrowJsonWriteTooDeep();
    out.push_back('{');
    bool first = true;
    // Visits the member descriptors in RecordMembers order, which fixes the order of the keys.
    boost::mp11::mp_for_each<RecordMembers<T>>([&](auto D) {
      if (!first) out.push_back(',');
      first = false;
      out.push_back('"');
      out += D.name;  // member names need no escaping
      out += "\":";
      JsonWrite(out, v.*D.pointer, depth + 1);
    });
    out.push_back('}');
  } else {
    static_assert(AlwaysFalse<T>, "unsupported member type for the JSON serializer");
  }
}

// `name` serves error messages only; list elements and map values report the member that holds
// them. Values are stored as they are read, so an error midway leaves earlier members already
// changed.
template <class T>
void JsonRead(const boost::json::value& j, T& v, const char* name) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!j.is_bool()) ThrowJsonType(name, "a flag", j);
    v = j.get_bool();
  } else if constexpr (std::is_enum_v<T>) {
    std::underlying_type_t<T> u{};
    JsonRead(j, u, name);
    v = static_cast<T>(u);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    const std::int64_t x = JsonToInt64(j, name);
    // Rejects a number that the cast would wrap, such as 300 for an 8-bit member.
    if (!std::in_range<T>(x)) ThrowJsonType(name, "an integer in range", j);
    v = static_cast<T>(x);
  } else if constexpr (std::is_integral_v<T>) {
    const std::uint64_t x = JsonToUInt64(j, name);
    if (!std::in_range<T>(x)) ThrowJsonType(name, "an integer in range", j);
    v = static_cast<T>(x);
  } else if constexpr (std::is_floating_point_v<T>) {
    v = static_cast<T>(JsonToDouble(j, name));
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (j.is_null()) {
      v.clear();
      return;
    }
    if (!j.is_string()) ThrowJsonType(name, "a text", j);
    v.assign(j.get_string().data(), j.get_string().size());
  } else if constexpr (std::is_same_v<T, Bytes>) {
    if (j.is_null()) {
      v.clear();
      return;
    }
    if (!j.is_string()) ThrowJsonType(name, "Base64 text", j);
    v = Base64Decode(j.get_string(), name);
  } else if constexpr (std::is_same_v<T, DateTime>) {
    // Null is an error here, unlike for text, bytes and lists, which it empties.
    if (!j.is_string()) ThrowJsonType(name, "a date-time text", j);
    v = DateTime::ParseJsonText(j.get_string());
  } else if constexpr (Shared<T>) {
    if (j.is_null()) {
      v.reset();
      return;
    }
    // An existing object is read into in place: members missing from the JSON keep their values,
    // and other holders of the pointer see the change.
    if (!v) v = std::make_shared<typename SharedOf<T>::type>();
    JsonRead(j, *v, name);
  } else if constexpr (Optional<T>) {
    if (j.is_null()) {
      v.reset();
      return;
    }
    if (!v) v.emplace();
    JsonRead(j, *v, name);
  } else if constexpr (Vector<T>) {
    // A list is replaced, not appended to. It is cleared before the type test, so a mistyped value
    // leaves it empty.
    v.clear();
    if (j.is_null()) return;
    if (!j.is_array()) ThrowJsonType(name, "an array", j);
    v.reserve(j.get_array().size());
    for (const auto& e : j.get_array()) JsonRead(e, v.emplace_back(), name);
  } else if constexpr (Map<T>) {
    v.clear();
    if (j.is_null()) return;
    if (!j.is_object()) ThrowJsonType(name, "an object", j);
    for (const auto& kv : j.get_object()) {
      // Each entry starts from a fresh value, so nothing from an earlier entry is merged in. Keys
      // that parse alike, such as "7" and "07", share one entry: the last value wins and the first
      // position stays.
      typename MapOf<T>::mapped e{};
      JsonRead(kv.value(), e, name);
      v.InsertOrAssign(JsonReadKey<typename MapOf<T>::key>(kv.key(), name), std::move(e));
    }
  } else if constexpr (Pair<T>) {
    // A missing Key or Value leaves that half as it was.
    if (!j.is_object()) ThrowJsonType(name, "an object with Key and Value", j);
    if (auto* k = JsonFindMember(j.get_object(), "Key")) JsonRead(*k, v.first, name);
    if (auto* e = JsonFindMember(j.get_object(), "Value")) JsonRead(*e, v.second, name);
  } else if constexpr (Record<T>) {
    // A plain record has no absent state, so null changes nothing.
    if (j.is_null()) return;
    if (!j.is_object()) ThrowJsonType(name, "an object", j);
    const auto& o = j.get_object();
    // Looks up each member in the object instead of walking the object's keys, so unknown keys are
    // never visited.
    boost::mp11::mp_for_each<RecordMembers<T>>([&](auto D) {
      if (auto* m = JsonFindMember(o, D.name)) JsonRead(*m, v.*D.pointer, D.name);
    });
  } else {
    static_assert(AlwaysFalse<T>, "unsupported member type for the JSON serializer");
  }
}

}  // namespace detail

// Adds to what `out` already holds. If nesting is too deep, the text written before the error
// stays in `out`.
template <class T>
void JsonAppend(const T& value, std::string& out) {
  detail::JsonWrite(out, value, 0);
}

template <class T>
std::string JsonEncode(const T& value) {
  std::string out;
  detail::JsonWrite(out, value, 0);
  return out;
}

// Reads a parsed JSON value into `instance`.
template <class T>
T& JsonMergeValue(const boost::json::value& json, T& instance) {
  detail::JsonRead(json, instance, "value");
  return instance;
}

// Parsing finishes before the instance is touched, so malformed text leaves it unchanged, while a
// mistyped member may leave it partly updated.
template <class T>
T& JsonMerge(std::string_view text, T& instance) {
  return JsonMergeValue(detail::JsonParse(text), instance);
}

template <class T>
T JsonDecode(std::string_view text) {
  T value{};
  JsonMerge(text, value);
  return value;
}

// Views the bytes as characters without copying them.
template <class T>
T JsonDecode(std::span<const std::uint8_t> bytes) {
  return JsonDecode<T>(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace Platform
