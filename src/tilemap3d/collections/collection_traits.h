#pragma once
// What the tile-map containers need to know about an element type: whether a value is absent
// (a null pointer, a handle to nothing, an empty optional), its text, its order and its display
// name. Every instantiation of the containers goes through these, so they behave alike for
// values, pointers and engine handles.
#include <charconv>
#include <compare>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "engine/object.h"
#include "engine/simple_name.h"

namespace Tarsk::Tilemap3D::Collections {

namespace traits_detail {
template <class T>
struct IsHandle : std::false_type {};
template <class T>
struct IsHandle<Engine::Handle<T>> : std::true_type {
  using Target = T;
};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
}  // namespace traits_detail

// True for the values that stand for "no object".
template <class T>
bool IsAbsent(const T& v) {
  if constexpr (std::is_pointer_v<T> || traits_detail::IsSharedPtr<T>::value ||
                traits_detail::IsHandle<T>::value) {
    return v == nullptr;
  } else if constexpr (traits_detail::IsOptional<T>::value) {
    return !v.has_value();
  } else {
    (void)v;
    return false;
  }
}

// The text of a value: strings as they are, numbers in their shortest form, objects through
// their ToString(); an absent value is empty text.
template <class T>
std::string ToText(const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    return v;
  } else if constexpr (std::is_same_v<T, bool>) {
    return v ? "True" : "False";
  } else if constexpr (std::is_arithmetic_v<T>) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    return std::string(buf, end);
  } else if constexpr (std::is_pointer_v<T> || traits_detail::IsSharedPtr<T>::value) {
    return v ? ToText(*v) : std::string();
  } else if constexpr (traits_detail::IsHandle<T>::value) {
    return v ? ToText(*v.Get()) : std::string();
  } else if constexpr (traits_detail::IsOptional<T>::value) {
    return v ? ToText(*v) : std::string();
  } else {
    return v.ToString();
  }
}

// Three-way order of two elements as an int (<0, 0, >0): a CompareTo member when the type has
// one (through pointers to it as well), else the type's own operators.
template <class T>
int CompareValues(const T& a, const T& b) {
  if constexpr (requires { a.CompareTo(b); }) {
    return a.CompareTo(b);
  } else if constexpr (traits_detail::IsSharedPtr<T>::value || std::is_pointer_v<T>) {
    if (!a || !b) return a ? 1 : (b ? -1 : 0);  // an absent element sorts first
    return CompareValues(*a, *b);
  } else {
    return a < b ? -1 : (b < a ? 1 : 0);
  }
}

// Display name of a type: the lower-case platform name of primitives and text, else the simple
// class name.
template <class T>
std::string DisplayName() {
  if constexpr (std::is_same_v<T, bool>) return "boolean";
  else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, char16_t>) return "char";
  else if constexpr (std::is_same_v<T, std::int8_t>) return "sbyte";
  else if constexpr (std::is_same_v<T, std::uint8_t>) return "byte";
  else if constexpr (std::is_same_v<T, std::int16_t>) return "int16";
  else if constexpr (std::is_same_v<T, std::uint16_t>) return "uint16";
  else if constexpr (std::is_same_v<T, std::int32_t>) return "int32";
  else if constexpr (std::is_same_v<T, std::uint32_t>) return "uint32";
  else if constexpr (std::is_same_v<T, std::int64_t>) return "int64";
  else if constexpr (std::is_same_v<T, std::uint64_t>) return "uint64";
  else if constexpr (std::is_same_v<T, float>) return "single";
  else if constexpr (std::is_same_v<T, double>) return "double";
  else if constexpr (std::is_same_v<T, std::string>) return "string";
  else if constexpr (std::is_pointer_v<T>) return DisplayName<std::remove_cv_t<std::remove_pointer_t<T>>>();
  else if constexpr (traits_detail::IsHandle<T>::value) return DisplayName<typename traits_detail::IsHandle<T>::Target>();
  else return Engine::SimpleName<T>();
}

// Whether a type is saved by the engine: primitives, text, and types that say so with
// `static constexpr bool kSerializable = true;`. Objects referenced by pointer or handle are not.
template <class T>
constexpr bool IsSerializableType() {
  if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) return true;
  else if constexpr (requires { T::kSerializable; }) return T::kSerializable;
  else return false;
}

}  // namespace Tarsk::Tilemap3D::Collections
