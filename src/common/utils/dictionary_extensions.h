#pragma once
// Map helpers for blackboards whose values are arbitrary objects.
//   TryGetValue2: typed lookup; values are std::any (the stored type must be V exactly) or
//                 std::shared_ptr<B> (V a shared_ptr to B or a class derived from it).
//   CopyTo:       writes every pair of target into dic, in target's order.
#include <any>
#include <memory>
#include <type_traits>

namespace Tarsk::DictionaryExtensions {

namespace detail {
template <class T>
struct IsSharedPtr : std::false_type {};
template <class U>
struct IsSharedPtr<std::shared_ptr<U>> : std::true_type {};
}  // namespace detail

// True with the stored object as a V when dic is present, holds key and the object is a V (an
// absent object is not); otherwise false with value reset to V's default.
template <class Map, class Key, class V>
bool TryGetValue2(const Map* dic, const Key& key, V& value) {
  value = V{};
  if (dic == nullptr) return false;
  auto it = dic->find(key);
  if (it == dic->end()) return false;
  using Stored = std::decay_t<decltype(it->second)>;
  if constexpr (std::is_same_v<Stored, std::any>) {
    if (const V* v = std::any_cast<V>(&it->second)) {
      if constexpr (detail::IsSharedPtr<V>::value) {
        if (!*v) return false;
      }
      value = *v;
      return true;
    }
    return false;
  } else if constexpr (detail::IsSharedPtr<Stored>::value && detail::IsSharedPtr<V>::value) {
    using U = typename V::element_type;
    if (!it->second) return false;
    if constexpr (std::is_polymorphic_v<typename Stored::element_type>) {
      value = std::dynamic_pointer_cast<U>(it->second);
    } else if constexpr (std::is_convertible_v<Stored, V>) {
      value = it->second;
    }
    return value != nullptr;
  } else if constexpr (std::is_convertible_v<const Stored&, V>) {
    value = it->second;
    return true;
  } else {
    return false;
  }
}

// Adds or replaces, in target's enumeration order; nothing happens when dic is absent.
template <class Map>
void CopyTo(Map* dic, const Map& target) {
  if (dic == nullptr) return;
  for (const auto& [k, v] : target) (*dic)[k] = v;
}

}  // namespace Tarsk::DictionaryExtensions
