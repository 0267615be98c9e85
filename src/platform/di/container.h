#pragma once
// A small typed dependency-injection container.
//
// - Services are single instances, registered in order on a ContainerBuilder, each under its own
//   type and under any interfaces added with As<I>(). Resolving a type (or one of its interfaces)
//   gives the one instance, constructed on first use.
// - Construction: T(Resolver&) when T has such a constructor, else T(). Right after the
//   constructor returns, a member `void InjectProperties(Platform::DI::Resolver&)` is called when
//   T has one (property injection; see Inject below).
// - Entry points (RegisterEntryPoint<T>) are constructed when the container is built, in order;
//   Start() calls their Start() once, Tick() calls their Tick() every frame (members of those
//   names, e.g. from IStartable / ITickable).
// - Dispose() calls Dispose() of every constructed instance that has one, in the order they were
//   constructed (an entry point first, then the services as it pulled them in), logging and
//   skipping a failing one, then releases them.
// Main thread only. A missing registration or a construction cycle raises ResolveError.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/di/lifecycle.h"

namespace Platform::DI {

class ResolveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Resolver;

namespace detail {

using Cast = std::shared_ptr<void> (*)(const std::shared_ptr<void>&);

struct Registration {
  const std::type_info* impl = nullptr;
  std::vector<std::pair<std::type_index, Cast>> services;  // own type first, then As<I>() order
  std::function<std::shared_ptr<void>(Resolver&, Registration&)> make;  // construct
  std::function<void(Resolver&, const std::shared_ptr<void>&)> inject;   // property injection
  bool entry_point = false;
  bool constructing = false;
  std::shared_ptr<void> instance;
  // The hooks found on the instance (a member Start(), Tick(), Dispose()); empty when absent.
  std::function<void()> start, tick, dispose;
};

template <class T, class I>
std::shared_ptr<void> CastTo(const std::shared_ptr<void>& p) {
  return std::static_pointer_cast<I>(std::static_pointer_cast<T>(p));
}

template <class T>
concept HasInjectProperties = requires(T& t, Resolver& r) { t.InjectProperties(r); };
template <class T>
concept HasStart = requires(T& t) { t.Start(); };
template <class T>
concept HasTick = requires(T& t) { t.Tick(); };
template <class T>
concept HasDispose = requires(T& t) { t.Dispose(); };

}  // namespace detail

// The resolving side: what constructors and injection hooks are handed.
class Resolver {
 public:
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;

  // The single instance registered under T; ResolveError when there is none.
  template <class T>
  std::shared_ptr<T> Resolve() {
    return std::static_pointer_cast<T>(ResolveRaw(typeid(T), true));
  }
  // As Resolve, but absent (no error) when nothing is registered under T.
  template <class T>
  std::shared_ptr<T> TryResolve() {
    return std::static_pointer_cast<T>(ResolveRaw(typeid(T), false));
  }
  template <class T>
  bool IsRegistered() const {
    return Find(typeid(T)).first != nullptr;
  }

 protected:
  Resolver() = default;
  ~Resolver() = default;
  std::shared_ptr<void> ResolveRaw(const std::type_info& type, bool required);
  std::pair<detail::Registration*, detail::Cast> Find(const std::type_info& type) const;

  std::vector<std::unique_ptr<detail::Registration>> registrations_;
  std::vector<detail::Registration*> construction_order_;
  bool disposed_ = false;
};

// Property injection helper: fills each std::shared_ptr<X> member from the registration of X;
// a member whose type is not registered stays empty.
template <class... M>
void Inject(Resolver& r, std::shared_ptr<M>&... members) {
  ((members = r.TryResolve<M>()), ...);
}

// The built container: owns the instances, drives the entry points.
class Container final : public Resolver {
 public:
  ~Container();
  // Start() of each entry point, once; later calls do nothing.
  void Start();
  // Tick() of each entry point. Exceptions reach the caller.
  void Tick();
  // See the header comment. Idempotent.
  void Dispose();
  bool IsDisposed() const { return disposed_; }

 private:
  friend class ContainerBuilder;
  Container() = default;
  bool started_ = false;
};

// What Register* returns: add the interfaces the instance is also resolved under.
template <class T>
class Registered {
 public:
  template <class I>
  Registered& As() {
    static_assert(std::is_base_of_v<I, T>, "As<I>: T must derive from I");
    reg_->services.emplace_back(typeid(I), &detail::CastTo<T, I>);
    return *this;
  }

 private:
  friend class ContainerBuilder;
  explicit Registered(detail::Registration* r) : reg_(r) {}
  detail::Registration* reg_;
};

class ContainerBuilder {
 public:
  ContainerBuilder() = default;
  ContainerBuilder(const ContainerBuilder&) = delete;
  ContainerBuilder& operator=(const ContainerBuilder&) = delete;

  // T as a single instance, built by T(Resolver&) or T().
  template <class T>
  Registered<T> Register() {
    return Register<T>([](Resolver& r) { return Construct<T>(r); });
  }
  // T as a single instance, built by the given factory.
  template <class T>
  Registered<T> Register(std::function<std::shared_ptr<T>(Resolver&)> factory);
  // An instance made outside; disposed with the container like the others.
  template <class T>
  Registered<T> RegisterInstance(std::shared_ptr<T> instance) {
    if (!instance) throw std::invalid_argument("RegisterInstance: null instance");
    return Register<T>([instance](Resolver&) { return instance; });
  }
  // T as a single instance and an entry point (constructed by Build, started, ticked).
  template <class T>
  Registered<T> RegisterEntryPoint() {
    auto r = Register<T>();
    r.reg_->entry_point = true;
    return r;
  }

  // Constructs the entry points in registration order. The builder is spent afterwards.
  // A constructor failing here disposes what was already built and rethrows.
  std::unique_ptr<Container> Build();

 private:
  template <class T>
  static std::shared_ptr<T> Construct(Resolver& r) {
    if constexpr (std::is_constructible_v<T, Resolver&>) {
      return std::make_shared<T>(r);
    } else {
      static_assert(std::is_default_constructible_v<T>,
                    "a registered type needs T(Platform::DI::Resolver&) or T()");
      return std::make_shared<T>();
    }
  }
  void CheckNotBuilt() const;

  std::vector<std::unique_ptr<detail::Registration>> registrations_;
  bool built_ = false;
};

template <class T>
Registered<T> ContainerBuilder::Register(std::function<std::shared_ptr<T>(Resolver&)> factory) {
  CheckNotBuilt();
  auto reg = std::make_unique<detail::Registration>();
  reg->impl = &typeid(T);
  reg->services.emplace_back(typeid(T), &detail::CastTo<T, T>);
  reg->make = [factory = std::move(factory)](Resolver& res, detail::Registration& self) -> std::shared_ptr<void> {
    std::shared_ptr<T> p = factory(res);
    if (!p) throw ResolveError("factory of " + std::string(typeid(T).name()) + " returned nothing");
    T* raw = p.get();
    if constexpr (detail::HasStart<T>) self.start = [raw] { raw->Start(); };
    if constexpr (detail::HasTick<T>) self.tick = [raw] { raw->Tick(); };
    if constexpr (detail::HasDispose<T>) self.dispose = [raw] { raw->Dispose(); };
    return p;
  };
  if constexpr (detail::HasInjectProperties<T>) {
    reg->inject = [](Resolver& res, const std::shared_ptr<void>& p) {
      std::static_pointer_cast<T>(p)->InjectProperties(res);
    };
  }
  registrations_.push_back(std::move(reg));
  return Registered<T>(registrations_.back().get());
}

}  // namespace Platform::DI
