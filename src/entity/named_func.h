#pragma once
// NamedFunc: a callable of any signature (0 to 5 parameters) stored under a name in an entity's
// function table, and called later with arguments whose types are known only at the call.
// A call converts each argument to the stored parameter type as a direct call would for the
// usual cases: the same type (a non-const reference parameter binds only a non-const lvalue of
// exactly that type), any arithmetic type to any other, and text (std::string, std::string_view,
// const char*, char arrays) to std::string or std::string_view. Anything else is a mismatch. The
// result converts to the caller's type by the same rules (or is dropped when that is void).
#include <any>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace Tarsk {

namespace detail {

// One argument of a call, erased: its decayed type, its address and how it may be bound.
struct FuncArg {
  const std::type_info* type;
  void* ptr;
  bool is_const;
  bool is_rvalue;
};

// Keeps a call's argument addressable for the length of the call; arrays and functions decay.
template <class A>
struct FuncArgSlot {
  using V = std::decay_t<A>;
  static constexpr bool kDecays = std::is_array_v<std::remove_reference_t<A>> ||
                                  std::is_function_v<std::remove_reference_t<A>>;
  explicit FuncArgSlot(A&& a) : ref(a) {
    if constexpr (kDecays) decayed = ref;
  }
  FuncArg Erase() {
    if constexpr (kDecays) {
      return {&typeid(V), static_cast<void*>(&decayed), false, true};
    } else {
      using Plain = std::remove_reference_t<A>;
      return {&typeid(V), const_cast<void*>(static_cast<const volatile void*>(std::addressof(ref))),
              std::is_const_v<Plain>, !std::is_lvalue_reference_v<A>};
    }
  }
  std::remove_reference_t<A>& ref;
  std::conditional_t<kDecays, V, char> decayed{};
};

bool IsArithmeticType(const std::type_info& t);
bool IsTextType(const std::type_info& t);

template <class V>
bool ArithmeticFrom(const FuncArg& a, std::optional<V>& out) {
  auto try_type = [&](auto tag) {
    using S = typename decltype(tag)::type;
    if (*a.type != typeid(S)) return false;
    out.emplace(static_cast<V>(*static_cast<const S*>(a.ptr)));
    return true;
  };
  return (try_type(std::type_identity<bool>{}) || try_type(std::type_identity<char>{}) ||
          try_type(std::type_identity<signed char>{}) || try_type(std::type_identity<unsigned char>{}) ||
          try_type(std::type_identity<short>{}) || try_type(std::type_identity<unsigned short>{}) ||
          try_type(std::type_identity<int>{}) || try_type(std::type_identity<unsigned>{}) ||
          try_type(std::type_identity<long>{}) || try_type(std::type_identity<unsigned long>{}) ||
          try_type(std::type_identity<long long>{}) || try_type(std::type_identity<unsigned long long>{}) ||
          try_type(std::type_identity<float>{}) || try_type(std::type_identity<double>{}) ||
          try_type(std::type_identity<long double>{}));
}

template <class V>
bool TextFrom(const FuncArg& a, std::optional<V>& out) {
  if (*a.type == typeid(std::string)) {
    out.emplace(*static_cast<const std::string*>(a.ptr));
  } else if (*a.type == typeid(std::string_view)) {
    out.emplace(*static_cast<const std::string_view*>(a.ptr));
  } else if (*a.type == typeid(const char*) || *a.type == typeid(char*)) {
    const char* p = *static_cast<const char* const*>(a.ptr);
    if (!p) return false;
    out.emplace(p);
  } else {
    return false;
  }
  return true;
}

// Binds one erased argument to parameter type P, converting into `converted` when needed.
template <class P>
class FuncParam {
 public:
  using V = std::remove_cvref_t<P>;
  static constexpr bool kMutableRef = std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>;

  explicit FuncParam(const FuncArg& a) {
    if (*a.type == typeid(V)) {
      if (kMutableRef && (a.is_const || a.is_rvalue)) return;
      movable_ = a.is_rvalue && !a.is_const;
      if constexpr (!std::is_reference_v<P> && !std::is_copy_constructible_v<V>)
        if (!movable_) return;
      exact_ = static_cast<V*>(a.ptr);
      return;
    }
    if constexpr (!kMutableRef) {
      if constexpr (std::is_arithmetic_v<V>) {
        ArithmeticFrom(a, converted_);
      } else if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, std::string_view>) {
        TextFrom(a, converted_);
      }
    }
  }
  bool Ok() const { return exact_ != nullptr || converted_.has_value(); }
  P Get() {
    if constexpr (kMutableRef) {
      return *exact_;
    } else if constexpr (std::is_lvalue_reference_v<P>) {
      return exact_ ? *exact_ : *converted_;
    } else {
      if (!exact_) return std::move(*converted_);
      if constexpr (std::is_copy_constructible_v<V>)
        if (!movable_) return static_cast<P>(*exact_);
      return std::move(*exact_);
    }
  }

 private:
  V* exact_ = nullptr;
  bool movable_ = false;
  std::optional<V> converted_;
};

// Whether a value of type `from` can become a V (the rules of FuncParam, for a temporary).
template <class V>
bool ConvertibleFrom(const std::type_info& from) {
  if (from == typeid(V)) return true;
  if constexpr (std::is_arithmetic_v<V>) return IsArithmeticType(from);
  if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, std::string_view>) return IsTextType(from);
  return false;
}

// Where a call's result goes: its check runs before the call, so a refused result calls nothing.
struct FuncResult {
  bool (*accepts)(const std::type_info* from);  // null: void
  void (*store)(void* out, const FuncArg& value);
  void* out;
};

template <class R>
FuncResult ResultInto(std::optional<std::conditional_t<std::is_void_v<R>, char, R>>& out) {
  if constexpr (std::is_void_v<R>) {
    return {[](const std::type_info*) { return true; }, [](void*, const FuncArg&) {}, &out};
  } else {
    return {[](const std::type_info* from) { return from && ConvertibleFrom<R>(*from); },
            [](void* o, const FuncArg& value) {
              FuncParam<R> param(value);
              static_cast<std::optional<R>*>(o)->emplace(param.Get());
            },
            &out};
  }
}

}  // namespace detail

class NamedFunc {
 public:
  NamedFunc() = default;
  template <class R, class... P>
  explicit NamedFunc(std::function<R(P...)> f)
      : fn_(std::move(f)), arity_(sizeof...(P)), invoke_(&Invoke<R, P...>) {
    static_assert(!std::is_reference_v<R>, "named functions return values");
  }

  bool Empty() const { return invoke_ == nullptr; }
  // The stored std::function, for callers that know its exact signature.
  const std::any& Callable() const { return fn_; }

  // False (nothing called) when the arguments do not fit the stored signature or its result does
  // not convert to R (any result may be dropped for R = void).
  template <class R, class... Args>
  bool Call(std::optional<std::conditional_t<std::is_void_v<R>, char, R>>& result, Args&&... args) const {
    if (!invoke_ || arity_ != sizeof...(Args)) return false;
    const detail::FuncResult sink = detail::ResultInto<R>(result);
    std::tuple<detail::FuncArgSlot<Args&&>...> slots{detail::FuncArgSlot<Args&&>(std::forward<Args>(args))...};
    return std::apply(
        [&](auto&... slot) {
          const detail::FuncArg erased[sizeof...(Args) + 1] = {slot.Erase()..., {}};
          return invoke_(fn_, sink, erased);
        },
        slots);
  }

 private:
  using Invoker = bool (*)(const std::any& fn, const detail::FuncResult& result, const detail::FuncArg* args);

  template <class R, class... P>
  static bool Invoke(const std::any& fn, const detail::FuncResult& result, const detail::FuncArg* args) {
    return InvokeWith<R, P...>(fn, result, args, std::index_sequence_for<P...>{});
  }
  template <class R, class... P, std::size_t... I>
  static bool InvokeWith(const std::any& fn, const detail::FuncResult& result, const detail::FuncArg* args,
                         std::index_sequence<I...>) {
    (void)args;
    std::tuple<detail::FuncParam<P>...> params{detail::FuncParam<P>(args[I])...};
    if (!(std::get<I>(params).Ok() && ...)) return false;
    const auto& f = std::any_cast<const std::function<R(P...)>&>(fn);
    if constexpr (std::is_void_v<R>) {
      if (!result.accepts(nullptr)) return false;
      f(std::get<I>(params).Get()...);
    } else {
      if (!result.accepts(&typeid(R))) return false;
      R value = f(std::get<I>(params).Get()...);
      result.store(result.out, {&typeid(R), &value, false, true});
    }
    return true;
  }

  std::any fn_;
  std::size_t arity_ = 0;
  Invoker invoke_ = nullptr;
};

}  // namespace Tarsk
