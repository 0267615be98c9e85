#pragma once
// Records: plain structs whose members are listed once with BOOST_DESCRIBE_STRUCT (or
// BOOST_DESCRIBE_CLASS inside a class template). Declaration order gives the Protocol Buffers
// field numbers 1..N and the JSON key order; JSON keys are the member names as written.
//
//   struct DeviceInfo {
//     std::optional<std::string> Id;
//     std::optional<std::string> Name;
//   };
//   BOOST_DESCRIBE_STRUCT(DeviceInfo, (), (Id, Name))
//
// A record that travels only as JSON declares `static constexpr bool JsonOnly = true;`; the
// Protocol Buffers serializer refuses it (SerializerError) wherever it appears.
//
// Member kinds (both serializers):
//   text            std::optional<std::string> (absent: not written / null), std::string
//   bytes           Platform::Bytes, std::optional<Platform::Bytes> (JSON: Base64 text)
//   integers        int8..int64, uint8..uint64 (varint; negative signed values as ten bytes)
//   flag            bool
//   double, float   fixed 64 / fixed 32
//   enumeration     any enum (varint of its value; JSON: the integer)
//   date-time       Platform::DateTime (see date_time.h)
//   nested record   R, std::shared_ptr<R>, std::optional<R> (absent: not written / null)
//   list            std::vector<E> of any element kind above (one field per element)
//   map             Platform::OrderedMap<K, V> (one entry message per pair: key 1, value 2)
//   pair            std::pair<K, V> (a message with key 1, value 2; JSON {"Key":..,"Value":..})
//   absent list/map std::optional or std::shared_ptr of a list or map (absent: not written / null;
//                   the Protocol Buffers reader makes it on its first element)
// Scalars, plain texts, bytes and lists are left out at their zero value; optional and shared
// members are written whenever present.
#include <boost/describe.hpp>
#include <boost/mp11.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/serializer/date_time.h"
#include "platform/serializer/ordered_map.h"

namespace Platform {

using Bytes = std::vector<std::uint8_t>;

template <class T>
concept Record = std::is_class_v<T> && boost::describe::has_describe_members<T>::value;

template <class T>
constexpr bool IsJsonOnly = [] {
  if constexpr (requires { T::JsonOnly; })
    return static_cast<bool>(T::JsonOnly);
  else
    return false;
}();

template <class T>
using RecordMembers = boost::describe::describe_members<T, boost::describe::mod_public>;

template <class T>
constexpr std::size_t MemberCount = boost::mp11::mp_size<RecordMembers<T>>::value;

// Deepest nesting of messages the serializers accept, both ways.
inline constexpr int MaxNestingDepth = 100;

namespace detail {

template <class T>
struct OptionalOf {
  static constexpr bool value = false;
};
template <class T>
struct OptionalOf<std::optional<T>> {
  static constexpr bool value = true;
  using type = T;
};
template <class T>
struct SharedOf {
  static constexpr bool value = false;
};
template <class T>
struct SharedOf<std::shared_ptr<T>> {
  static constexpr bool value = true;
  using type = T;
};
template <class T>
struct VectorOf {
  static constexpr bool value = false;
};
template <class T, class A>
struct VectorOf<std::vector<T, A>> {
  static constexpr bool value = true;
  using type = T;
};
template <class T>
struct MapOf {
  static constexpr bool value = false;
};
template <class K, class V>
struct MapOf<OrderedMap<K, V>> {
  static constexpr bool value = true;
  using key = K;
  using mapped = V;
};
template <class T>
struct PairOf {
  static constexpr bool value = false;
};
template <class K, class V>
struct PairOf<std::pair<K, V>> {
  static constexpr bool value = true;
  using first = K;
  using second = V;
};

template <class T>
concept Optional = OptionalOf<T>::value;
template <class T>
concept Shared = SharedOf<T>::value;
template <class T>
concept Vector = VectorOf<T>::value && !std::is_same_v<T, Bytes>;
template <class T>
concept Map = MapOf<T>::value;
template <class T>
concept Pair = PairOf<T>::value;
template <class T>
concept VarintScalar = std::is_integral_v<T> || std::is_enum_v<T>;

template <class>
constexpr bool AlwaysFalse = false;

}  // namespace detail
}  // namespace Platform
