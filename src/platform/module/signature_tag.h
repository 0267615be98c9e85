#pragma once
// Signature tags: stable texts rendered from C++ types, e.g. TypeTag<const std::string&>() ==
// "const text&" and SignatureTag<Platform::Task<>(float)>() == "task<void>(float32)".
// Two types get the same tag only when they are the same type (unknown types fall back to their
// full demangled name), so a tag match makes a type-erased callable safe to use. The one gap:
// types of anonymous namespaces in different shared objects share a name, so keep them out of
// signatures that cross a module boundary.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/simple_name.h"
#include "platform/task/task.h"

namespace Platform {

// Unknown types: the full demangled name (through T* so incomplete types work too).
template <class T>
struct TypeTagOf {
  static std::string Get() {
    std::string name = Engine::DemangledName(typeid(T*));
    if (!name.empty() && name.back() == '*') name.pop_back();
    return name;
  }
};

template <class T>
std::string TypeTag() {
  if constexpr (std::is_lvalue_reference_v<T>) {
    return TypeTag<std::remove_reference_t<T>>() + "&";
  } else if constexpr (std::is_rvalue_reference_v<T>) {
    return TypeTag<std::remove_reference_t<T>>() + "&&";
  } else if constexpr (std::is_pointer_v<T>) {
    return TypeTag<std::remove_pointer_t<T>>() + "*";
  } else if constexpr (std::is_const_v<T> || std::is_volatile_v<T>) {
    std::string q = std::is_const_v<T> ? "const " : "";
    if (std::is_volatile_v<T>) q += "volatile ";
    return q + TypeTag<std::remove_cv_t<T>>();
  } else {
    return TypeTagOf<T>::Get();
  }
}

#define TARSK_TYPE_TAG(type, text)              \
  template <>                                   \
  struct TypeTagOf<type> {                      \
    static std::string Get() { return text; } \
  }
TARSK_TYPE_TAG(void, "void");
TARSK_TYPE_TAG(bool, "bool");
TARSK_TYPE_TAG(char, "char");
TARSK_TYPE_TAG(std::int8_t, "int8");
TARSK_TYPE_TAG(std::uint8_t, "uint8");
TARSK_TYPE_TAG(std::int16_t, "int16");
TARSK_TYPE_TAG(std::uint16_t, "uint16");
TARSK_TYPE_TAG(std::int32_t, "int32");
TARSK_TYPE_TAG(std::uint32_t, "uint32");
TARSK_TYPE_TAG(long, "int64");  // std::int64_t on LP64
TARSK_TYPE_TAG(unsigned long, "uint64");
TARSK_TYPE_TAG(long long, "llong");
TARSK_TYPE_TAG(unsigned long long, "ullong");
TARSK_TYPE_TAG(float, "float32");
TARSK_TYPE_TAG(double, "float64");
TARSK_TYPE_TAG(std::string, "text");
TARSK_TYPE_TAG(std::string_view, "text_view");
#undef TARSK_TYPE_TAG

template <class T>
struct TypeTagOf<Task<T>> {
  static std::string Get() { return "task<" + TypeTag<T>() + ">"; }
};
template <class T>
struct TypeTagOf<std::vector<T>> {
  static std::string Get() { return "list<" + TypeTag<T>() + ">"; }
};
template <class T>
struct TypeTagOf<std::optional<T>> {
  static std::string Get() { return "optional<" + TypeTag<T>() + ">"; }
};
template <class T>
struct TypeTagOf<std::shared_ptr<T>> {
  static std::string Get() { return "shared<" + TypeTag<T>() + ">"; }
};
template <class A, class B>
struct TypeTagOf<std::pair<A, B>> {
  static std::string Get() { return "pair<" + TypeTag<A>() + "," + TypeTag<B>() + ">"; }
};
template <class K, class V>
struct TypeTagOf<std::map<K, V>> {
  static std::string Get() { return "sorted_map<" + TypeTag<K>() + "," + TypeTag<V>() + ">"; }
};

// "(int32,const text&)"
template <class... A>
std::string ParameterTag() {
  std::string out = "(";
  bool first = true;
  ((out += (first ? "" : ","), out += TypeTag<A>(), first = false), ...);
  return out + ")";
}

template <class Sig>
struct SignatureTagOf;
template <class R, class... A>
struct SignatureTagOf<R(A...)> {
  static std::string Get() { return TypeTag<R>() + ParameterTag<A...>(); }
};

// "void(float32)" for void(float).
template <class Sig>
std::string SignatureTag() {
  return SignatureTagOf<Sig>::Get();
}

}  // namespace Platform
