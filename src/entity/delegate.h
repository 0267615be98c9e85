#pragma once
// Delegate<R(Args...)>: a callable with an identity, so that it can be found again.
// Two delegates are equal when they
//  - call the same member function on the same object   Delegate(obj, &C::F), Delegate(shared_obj, &C::F)
//  - call the same free function                         Delegate(&F)
//  - carry the same explicit key on the same owner      Delegate::WithKey(owner, key, f)
//  - are copies of one delegate made from a lambda or other function object.
// Every delegate made from a lambda or function object gets a fresh identity, so two lambdas (even two
// conversions of the same lambda variable) are distinct; keep the Delegate to unsubscribe it later.
// Lifetimes: a delegate bound to a shared_ptr keeps the object alive. One bound to a raw pointer of
// an object that is owned by a shared_ptr (it derives from std::enable_shared_from_this, as
// components do) is weak: it keeps the object alive while a call runs, so the callee may destroy
// itself (its entity, its scene), and once the object is gone it skips the call (returning R's
// default). A raw pointer of an object not owned that way is called as it stands: the caller
// keeps the object alive. A lambda capturing a raw `this` is just as unchecked: it runs after its
// object is gone unless it is wrapped with WeakBind(this_or_shared, lambda), which ties it to the
// object's lifetime in the same way.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace Tarsk {

class DelegateIdentity {
 public:
  enum class Kind : std::uint8_t { None, Function, Member, Object, Key };

  DelegateIdentity() = default;

  static DelegateIdentity Fresh() {
    static std::atomic<std::uint64_t> next{1};
    DelegateIdentity id;
    id.kind_ = Kind::Object;
    id.key_ = next.fetch_add(1, std::memory_order_relaxed);
    return id;
  }
  static DelegateIdentity OfKey(const void* owner, std::uint64_t key) {
    DelegateIdentity id;
    id.kind_ = Kind::Key;
    id.target_ = owner;
    id.key_ = key;
    return id;
  }
  // A function or member-function pointer (and for members, the target object).
  template <class Ptr>
  static DelegateIdentity OfCode(Kind kind, const void* target, Ptr ptr) {
    static_assert(sizeof(Ptr) <= sizeof(CodeBytes), "code pointer too large");
    DelegateIdentity id;
    id.kind_ = kind;
    id.target_ = target;
    std::memcpy(id.code_.data(), &ptr, sizeof(Ptr));
    id.code_type_ = &typeid(Ptr);
    return id;
  }

  Kind GetKind() const { return kind_; }
  const void* Target() const { return target_; }
  // The bytes of the function or member-function pointer (16, zero-padded).
  const unsigned char* CodeBytesData() const { return code_.data(); }

  friend bool operator==(const DelegateIdentity& a, const DelegateIdentity& b) {
    if (a.kind_ != b.kind_ || a.target_ != b.target_ || a.key_ != b.key_ || a.code_ != b.code_) return false;
    if (a.code_type_ == b.code_type_) return true;
    return a.code_type_ && b.code_type_ && *a.code_type_ == *b.code_type_;
  }

  std::size_t Hash() const {
    std::size_t h = std::hash<const void*>()(target_) ^ (std::hash<std::uint64_t>()(key_) * 31u);
    std::uint64_t words[2];
    std::memcpy(words, code_.data(), sizeof(words));
    h ^= std::hash<std::uint64_t>()(words[0]) * 131u + std::hash<std::uint64_t>()(words[1]) + static_cast<std::size_t>(kind_);
    return h;
  }

 private:
  using CodeBytes = std::array<unsigned char, 16>;
  Kind kind_ = Kind::None;
  const void* target_ = nullptr;
  std::uint64_t key_ = 0;
  CodeBytes code_{};
  const std::type_info* code_type_ = nullptr;

  template <class Ptr>
  friend Ptr LoadCode(const DelegateIdentity& id);
};

template <class Ptr>
Ptr LoadCode(const DelegateIdentity& id) {
  Ptr ptr;
  std::memcpy(&ptr, id.code_.data(), sizeof(Ptr));
  return ptr;
}

template <class Sig>
class Delegate;

// What a call skipped because its object is gone returns.
template <class R>
R SkippedResult() {
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_default_constructible_v<R>) {
    return R{};
  } else {
    throw std::bad_function_call();
  }
}

// A callable tied to an object's lifetime: while the object lives, a call holds it alive and calls f;
// once it is gone, the call is skipped (R's default). Made by WeakBind.
template <class T, class F>
class WeakBound {
 public:
  WeakBound(std::weak_ptr<T> obj, F f) : obj_(std::move(obj)), f_(std::move(f)) {}
  template <class... Args>
    requires std::is_invocable_v<F&, Args...>
  std::invoke_result_t<F&, Args...> operator()(Args&&... args) {
    using R = std::invoke_result_t<F&, Args...>;
    const std::shared_ptr<T> keep = obj_.lock();
    if (!keep) return SkippedResult<R>();
    return std::invoke(f_, std::forward<Args>(args)...);
  }
  template <class... Args>
    requires std::is_invocable_v<const F&, Args...>
  std::invoke_result_t<const F&, Args...> operator()(Args&&... args) const {
    using R = std::invoke_result_t<const F&, Args...>;
    const std::shared_ptr<T> keep = obj_.lock();
    if (!keep) return SkippedResult<R>();
    return std::invoke(f_, std::forward<Args>(args)...);
  }

 private:
  std::weak_ptr<T> obj_;
  F f_;
};

// bus.ListenEvent<E>(WeakBind(this, [this](E& e) { ... })): f runs only while obj lives, which it
// keeps alive for the call. obj is a shared_ptr, or a raw pointer of an object owned by one
// (std::invalid_argument otherwise).
template <class T, class F>
auto WeakBind(const std::shared_ptr<T>& obj, F&& f) {
  return WeakBound<T, std::decay_t<F>>(obj, std::forward<F>(f));
}
template <class T, class F>
  requires requires(T* p) { p->weak_from_this(); }
auto WeakBind(T* obj, F&& f) {
  auto weak = obj ? obj->weak_from_this() : decltype(obj->weak_from_this()){};
  if (weak.expired()) throw std::invalid_argument("WeakBind: the object is not owned by a shared_ptr");
  using Base = typename decltype(weak)::element_type;
  return WeakBound<Base, std::decay_t<F>>(std::move(weak), std::forward<F>(f));
}

namespace delegate_detail {
// The X of a sole argument X&, and whether it names a DelegateCallBase.
template <class... A>
struct SoleRefArg {
  static constexpr bool has_call_base = false;
};
template <class X>
struct SoleRefArg<X&> {
  using type = X;
  static constexpr bool has_call_base = requires { typename X::DelegateCallBase; };
};
// Whether the arguments are a sole X& with X::DelegateCallBase being Base.
template <class Base, class... A>
struct IsCallBaseOf : std::false_type {};
template <class Base, class X>
  requires SoleRefArg<X&>::has_call_base
struct IsCallBaseOf<Base, X&> : std::is_same<Base, typename X::DelegateCallBase> {};
}  // namespace delegate_detail

template <class T>
struct IsDelegate : std::false_type {};
template <class Sig>
struct IsDelegate<Delegate<Sig>> : std::true_type {};

template <class R, class... A>
class Delegate<R(A...)> {
 public:
  using Signature = R(A...);

  Delegate() = default;
  Delegate(std::nullptr_t) {}

  // A free function (any pointer whose function accepts these arguments).
  template <class Fp>
    requires(std::is_pointer_v<Fp> && std::is_function_v<std::remove_pointer_t<Fp>> &&
             std::is_invocable_r_v<R, Fp, A...>)
  Delegate(Fp fn) {
    if (!fn) return;
    id_ = DelegateIdentity::OfCode(DelegateIdentity::Kind::Function, nullptr, fn);
    invoke_ = [](const Delegate& d, A... a) -> R { return LoadCode<Fp>(d.id_)(std::forward<A>(a)...); };
  }

  // A member function of an object that the delegate does not own (weak when the object is owned
  // by a shared_ptr, see above).
  template <class C, class Fn>
    requires std::is_function_v<Fn>
  Delegate(C* obj, Fn C::*member) {
    using Ptr = Fn C::*;
    static_assert(std::is_invocable_r_v<R, Ptr, C*, A...>, "member does not accept these arguments");
    id_ = DelegateIdentity::OfCode(DelegateIdentity::Kind::Member, obj, member);
    obj_ = const_cast<std::remove_const_t<C>*>(obj);
    if constexpr (requires { obj->weak_from_this(); }) {
      if (obj) {
        weak_ = obj->weak_from_this();
        weak_bound_ = !weak_.expired();
      }
    }
    invoke_ = [](const Delegate& d, A... a) -> R {
      return (static_cast<C*>(d.obj_)->*LoadCode<Ptr>(d.id_))(std::forward<A>(a)...);
    };
    if constexpr (delegate_detail::SoleRefArg<A...>::has_call_base) {
      using X = typename delegate_detail::SoleRefArg<A...>::type;
      {
        using Base = typename X::DelegateCallBase;
        if constexpr (requires(Base& b) { static_cast<X&>(b); }) {
          DirectCall<Base> direct = [](const void* state, Base& arg) -> R {
            void* target;
            std::memcpy(&target, state, sizeof(target));
            Ptr code;
            std::memcpy(&code, static_cast<const unsigned char*>(state) + sizeof(void*), sizeof(code));
            return (static_cast<C*>(target)->*code)(static_cast<X&>(arg));
          };
          direct_ = reinterpret_cast<void (*)()>(direct);
        }
      }
    }
  }

  // A member function of a shared object, which the delegate keeps alive.
  template <class C, class Fn>
    requires std::is_function_v<Fn>
  Delegate(std::shared_ptr<C> obj, Fn C::*member) : Delegate(obj.get(), member) {
    hold_ = std::move(obj);
    weak_bound_ = false;
    weak_.reset();
  }

  // Any other callable: a fresh identity shared by the copies of this delegate.
  template <class F>
    requires(!IsDelegate<std::decay_t<F>>::value && !std::is_pointer_v<std::decay_t<F>> &&
             !std::is_same_v<std::decay_t<F>, std::nullptr_t> && std::is_invocable_r_v<R, std::decay_t<F>&, A...>)
  Delegate(F&& f) {
    SetCallable(std::forward<F>(f));
    id_ = DelegateIdentity::Fresh();
  }

  // A callable found again by (owner, key).
  template <class F>
  static Delegate WithKey(const void* owner, std::uint64_t key, F&& f) {
    Delegate d;
    d.SetCallable(std::forward<F>(f));
    d.id_ = DelegateIdentity::OfKey(owner, key);
    return d;
  }

  // A callable that takes over a given identity (used to adapt one delegate to another signature).
  template <class F>
  static Delegate WithIdentity(const DelegateIdentity& id, F&& f) {
    Delegate d;
    d.SetCallable(std::forward<F>(f));
    d.id_ = id;
    return d;
  }

  R operator()(A... a) const {
    if (!invoke_) throw std::bad_function_call();
    if (weak_bound_) {
      const std::shared_ptr<const void> keep = weak_.lock();  // alive for the whole call
      if (!keep) return SkippedResult<R>();
      return invoke_(*this, std::forward<A>(a)...);
    }
    return invoke_(*this, std::forward<A>(a)...);
  }

  // A plain member binding (neither weak nor owning) whose argument is a reference to a class X whose
  // X::DelegateCallBase is Base: the same call as a plain function of (state, Base&), which must get
  // an X, and its state (the object and the member). Null for every other delegate.
  using DirectState = std::array<unsigned char, sizeof(void*) + 16>;
  template <class Base>
  using DirectCall = R (*)(const void* state, Base& arg);
  template <class Base>
    requires delegate_detail::IsCallBaseOf<Base, A...>::value
  DirectCall<Base> Direct(DirectState& state) const {
    if (!direct_ || hold_ || weak_bound_) return nullptr;
    std::memcpy(state.data(), &obj_, sizeof(obj_));
    std::memcpy(state.data() + sizeof(obj_), id_.CodeBytesData(), 16);
    return reinterpret_cast<DirectCall<Base>>(direct_);
  }

  explicit operator bool() const { return invoke_ != nullptr; }
  const DelegateIdentity& Identity() const { return id_; }

  // Identity comparison; two empty delegates are equal.
  friend bool operator==(const Delegate& a, const Delegate& b) { return a.id_ == b.id_; }
  friend bool operator==(const Delegate& a, std::nullptr_t) { return !a; }

 private:
  using Invoker = R (*)(const Delegate&, A...);

  // Small trivially copyable callables that a call cannot change (a lambda capturing a few
  // pointers) live inside the delegate; others are shared by the copies of the delegate, so every
  // copy sees one state.
  template <class F>
  void SetCallable(F&& f) {
    using Fn = std::decay_t<F>;
    if constexpr (sizeof(Fn) <= sizeof(Inline) && alignof(Fn) <= alignof(Inline) &&
                  std::is_trivially_copyable_v<Fn> && std::is_trivially_destructible_v<Fn> &&
                  std::is_invocable_r_v<R, const Fn&, A...>) {
      ::new (static_cast<void*>(inline_.bytes)) Fn(std::forward<F>(f));
      obj_ = nullptr;
      invoke_ = [](const Delegate& d, A... a) -> R {
        return std::invoke(*std::launder(reinterpret_cast<Fn*>(const_cast<unsigned char*>(d.inline_.bytes))),
                           std::forward<A>(a)...);
      };
    } else {
      auto held = std::make_shared<Fn>(std::forward<F>(f));
      obj_ = held.get();
      hold_ = std::move(held);
      invoke_ = [](const Delegate& d, A... a) -> R {
        return std::invoke(*static_cast<Fn*>(d.obj_), std::forward<A>(a)...);
      };
    }
  }

  struct Inline {
    alignas(void*) unsigned char bytes[3 * sizeof(void*)];
  };

  Invoker invoke_ = nullptr;
  void* obj_ = nullptr;
  Inline inline_{};
  std::shared_ptr<void> hold_;
  std::weak_ptr<const void> weak_;  // the object of a weak member binding
  bool weak_bound_ = false;
  void (*direct_)() = nullptr;  // a member binding's DirectCall, when it has one
  DelegateIdentity id_;
};

struct DelegateIdentityHash {
  std::size_t operator()(const DelegateIdentity& id) const { return id.Hash(); }
  template <class Sig>
  std::size_t operator()(const Delegate<Sig>& d) const {
    return d.Identity().Hash();
  }
};

}  // namespace Tarsk
