#pragma once
// Change-detecting holders: Set stores a value and tells whether it differs from the held one.
//   ValueCache<>  holds an object reference and compares identity (absent included).
//   ValueCache<T> compares by value: T's own ==, floats with NaN equal to NaN; for a reference
//                 form (std::optional, std::shared_ptr) absent equals only absent, present values
//                 compare by content (a shared_ptr to a type without == compares identity).
#include <cmath>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace Tarsk {

namespace value_cache_detail {

template <class T>
struct IsSharedPtr : std::false_type {};
template <class U>
struct IsSharedPtr<std::shared_ptr<U>> : std::true_type {};

template <class T>
bool Same(const T& a, const T& b) {
  if constexpr (std::is_floating_point_v<T>) {
    return a == b || (std::isnan(a) && std::isnan(b));
  } else if constexpr (IsSharedPtr<T>::value) {
    using U = typename T::element_type;
    if (!a || !b) return !a && !b;
    if constexpr (std::equality_comparable<U>) return *a == *b;
    else return a == b;
  } else {
    return a == b;
  }
}

}  // namespace value_cache_detail

template <class T = void>
class ValueCache {
 public:
  // True (and stored) when t differs from the held value.
  bool Set(T t) {
    if (value_cache_detail::Same(t, value)) return false;
    value = std::move(t);
    return true;
  }
  T value{};
};

// The object form: identity comparison.
template <>
class ValueCache<void> {
 public:
  bool Set(std::shared_ptr<const void> t) {
    if (t == value) return false;
    value = std::move(t);
    return true;
  }
  std::shared_ptr<const void> value;
};

using ValueCacheInt = ValueCache<std::int32_t>;
using ValueCacheString = ValueCache<std::optional<std::string>>;
using ValueCacheFloat = ValueCache<float>;

}  // namespace Tarsk
