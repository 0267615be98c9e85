#pragma once
// Module records: how a module (the framework itself or a logic module) describes its types in
// place of run-time reflection. A module builds one ModuleRecord with ModuleBuilder, in an
// explicit order (never from static initialisers), and hands it out from its one C entry
// (TARSK_MODULE below). Per type the record holds, in declaration order: its attributes (typed
// records deriving from Attribute), its base class and implemented interfaces, its factories and
// its named operations (static entry operations, invokers), each callable with a signature tag.
//
// Records are read through Module (module.h), which keeps a loaded library alive for as long as
// anything bound from it exists and checks every tag before handing out a typed callable.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/module/signature_tag.h"

namespace Platform {

// Base of every attribute record. Lookups match a class or any class derived from it, so derive
// attribute families from a common class when one lookup should find them all.
class Attribute {
 public:
  virtual ~Attribute();
  // The attribute's kind for listings and logs: its simple class name unless overridden.
  virtual std::string KindName() const;
};

// An attribute that is only a name with ordered text fields, for declarations without a class.
class NamedAttribute final : public Attribute {
 public:
  NamedAttribute(std::string name, std::vector<std::pair<std::string, std::string>> fields = {});
  std::string KindName() const override { return name_; }
  const std::string& Name() const noexcept { return name_; }
  const std::vector<std::pair<std::string, std::string>>& Fields() const noexcept { return fields_; }
  // The first field named key, if any.
  std::optional<std::string> Field(std::string_view key) const;

 private:
  std::string name_;
  std::vector<std::pair<std::string, std::string>> fields_;
};

namespace detail {
struct ErasedCallable {
  virtual ~ErasedCallable();
};
template <class Sig>
struct TypedCallable;
template <class R, class... A>
struct TypedCallable<R(A...)> final : ErasedCallable {
  explicit TypedCallable(std::function<R(A...)> f) : fn(std::move(f)) {}
  std::function<R(A...)> fn;
};

template <class F>
struct FunctionSignature : FunctionSignature<decltype(&F::operator())> {};
template <class R, class... A>
struct FunctionSignature<R (*)(A...)> {
  using Type = R(A...);
};
template <class R, class... A>
struct FunctionSignature<R (*)(A...) noexcept> {
  using Type = R(A...);
};
template <class R, class C, class... A>
struct FunctionSignature<R (C::*)(A...) const> {
  using Type = R(A...);
};
template <class R, class C, class... A>
struct FunctionSignature<R (C::*)(A...) const noexcept> {
  using Type = R(A...);
};
template <class R, class C, class... A>
struct FunctionSignature<R (C::*)(A...)> {
  using Type = R(A...);
};
template <class R, class C, class... A>
struct FunctionSignature<R (C::*)(A...) noexcept> {
  using Type = R(A...);
};
}  // namespace detail

// One named operation of a type. Tag is SignatureTag of the callable's exact signature.
struct OperationRecord {
  std::string Name;
  std::string Tag;
  std::shared_ptr<const detail::ErasedCallable> Callable;
};

// A way to create an instance: ParameterTag of its arguments; Callable yields the new object as
// std::shared_ptr<void> pointing at the most derived type.
struct FactoryRecord {
  std::string Tag;
  std::shared_ptr<const detail::ErasedCallable> Callable;
};

// A base class or implemented interface: its TypeTag and the cast from the most derived object.
struct TypeLinkRecord {
  std::string TypeId;
  std::function<std::shared_ptr<void>(const std::shared_ptr<void>&)> Cast;
};

class TypeRecord {
 public:
  TypeRecord(std::string name, std::string type_id, bool is_interface);

  // Full name used for lookups by name ("SampleLogic::Entry" unless the builder gave another).
  const std::string& Name() const noexcept { return name_; }
  // The last segment of Name().
  std::string SimpleName() const;
  // TypeTag of the C++ type; how records refer to one another across modules.
  const std::string& TypeId() const noexcept { return type_id_; }
  bool IsInterface() const noexcept { return is_interface_; }

  // Own attributes, in declaration order.
  const std::vector<std::shared_ptr<const Attribute>>& Attributes() const noexcept { return attributes_; }
  // The first own attribute of class A or derived from it, or null.
  template <class A>
  const A* FindAttribute() const {
    for (const auto& a : attributes_)
      if (auto* p = dynamic_cast<const A*>(a.get())) return p;
    return nullptr;
  }
  template <class A>
  bool HasAttribute() const {
    return FindAttribute<A>() != nullptr;
  }

  // The base class (absent for roots and interfaces) and the implemented interfaces in declared
  // order; the builder's user lists inherited interfaces too.
  const std::optional<TypeLinkRecord>& Base() const noexcept { return base_; }
  const std::vector<TypeLinkRecord>& Interfaces() const noexcept { return interfaces_; }
  bool Implements(std::string_view type_id) const;
  template <class I>
  bool Implements() const {
    return Implements(TypeTag<I>());
  }

  const std::vector<FactoryRecord>& Factories() const noexcept { return factories_; }
  const FactoryRecord* FindFactory(std::string_view parameter_tag) const;
  template <class... A>
  bool HasFactory() const {
    return FindFactory(ParameterTag<A...>()) != nullptr;
  }

  // Operations in declaration order; one name may appear more than once (overloads).
  const std::vector<OperationRecord>& Operations() const noexcept { return operations_; }
  std::vector<const OperationRecord*> FindOperations(std::string_view name) const;

  // Casts an instance made by one of this type's factories to the type tagged target_id (the type
  // itself, its base or one of its interfaces); null when it is none of them.
  std::shared_ptr<void> CastTo(const std::shared_ptr<void>& self, std::string_view target_id) const;

 private:
  template <class T>
  friend class TypeBuilder;

  std::string name_;
  std::string type_id_;
  bool is_interface_;
  std::vector<std::shared_ptr<const Attribute>> attributes_;
  std::optional<TypeLinkRecord> base_;
  std::vector<TypeLinkRecord> interfaces_;
  std::vector<FactoryRecord> factories_;
  std::vector<OperationRecord> operations_;
};

inline constexpr std::uint32_t kModuleRecordVersion = 1;

class ModuleRecord {
 public:
  ModuleRecord(std::string name, std::string version);
  ~ModuleRecord();
  ModuleRecord(const ModuleRecord&) = delete;
  ModuleRecord& operator=(const ModuleRecord&) = delete;

  // The module's simple name ("Script") and version text ("1.0.0").
  const std::string& Name() const noexcept { return name_; }
  const std::string& Version() const noexcept { return version_; }
  // "Script, Version=1.0.0".
  std::string FullName() const;
  std::uint32_t RecordVersion() const noexcept { return record_version_; }

  // Types in the order the builder declared them.
  const std::deque<TypeRecord>& Types() const noexcept { return types_; }
  const TypeRecord* FindType(std::string_view name) const;
  const TypeRecord* FindTypeById(std::string_view type_id) const;

 private:
  friend class ModuleBuilder;
  std::string name_;
  std::string version_;
  std::uint32_t record_version_ = kModuleRecordVersion;
  std::deque<TypeRecord> types_;
};

// Fills one TypeRecord; returned by ModuleBuilder::Type / Interface. Calls chain:
//   b.Type<Entry>().Attribute<MyAttr>("x").Implements<IFoo>().Operation("Create", &Entry::Create);
template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeRecord& record) : record_(&record) {}

  // Adds an own attribute constructed from args, after the ones added before.
  template <class A, class... Args>
  TypeBuilder& Attribute(Args&&... args) {
    static_assert(std::is_base_of_v<Platform::Attribute, A>, "attributes derive from Platform::Attribute");
    record_->attributes_.push_back(std::make_shared<const A>(std::forward<Args>(args)...));
    return *this;
  }

  template <class B>
  TypeBuilder& Base() {
    static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>, "Base<B>() needs a base class of T");
    if (record_->base_) throw std::logic_error("type " + record_->name_ + " already has a base");
    record_->base_ = Link<B>();
    return *this;
  }

  template <class I>
  TypeBuilder& Implements() {
    static_assert(std::is_base_of_v<I, T> && !std::is_same_v<I, T>, "Implements<I>() needs a base of T");
    record_->interfaces_.push_back(Link<I>());
    return *this;
  }

  // A factory taking exactly Args (a default one is added by the builder when T has one).
  template <class... Args>
  TypeBuilder& Factory() {
    static_assert(std::is_constructible_v<T, Args...>, "T is not constructible from these arguments");
    std::string tag = ParameterTag<Args...>();
    if (record_->FindFactory(tag)) return *this;
    std::function<std::shared_ptr<void>(Args...)> fn = [](Args... args) -> std::shared_ptr<void> {
      return std::make_shared<T>(std::forward<Args>(args)...);
    };
    record_->factories_.push_back(
        {std::move(tag), std::make_shared<const detail::TypedCallable<std::shared_ptr<void>(Args...)>>(std::move(fn))});
    return *this;
  }

  // A named operation. The signature is deduced from a function pointer or a non-generic lambda,
  // or given explicitly: Operation<void(float)>("Update", fn). A member function pointer of T
  // becomes an operation whose first parameter is T& (or const T&).
  template <class Sig = void, class F>
  TypeBuilder& Operation(std::string name, F&& f) {
    using Fn = std::decay_t<F>;
    if constexpr (!std::is_void_v<Sig>) {
      Add<Sig>(std::move(name), std::function<Sig>(std::forward<F>(f)));
    } else if constexpr (std::is_member_function_pointer_v<Fn>) {
      AddMember(std::move(name), f);
    } else {
      using Deduced = typename detail::FunctionSignature<Fn>::Type;
      Add<Deduced>(std::move(name), std::function<Deduced>(std::forward<F>(f)));
    }
    return *this;
  }

 private:
  template <class B>
  static TypeLinkRecord Link() {
    return {TypeTag<B>(), [](const std::shared_ptr<void>& p) -> std::shared_ptr<void> {
              return std::shared_ptr<B>(std::static_pointer_cast<T>(p));
            }};
  }
  template <class Sig>
  void Add(std::string name, std::function<Sig> fn) {
    if (!fn) throw std::logic_error("operation " + name + " of " + record_->name_ + " is empty");
    record_->operations_.push_back(
        {std::move(name), SignatureTag<Sig>(), std::make_shared<const detail::TypedCallable<Sig>>(std::move(fn))});
  }
  template <class R, class C, class... A>
  void AddMember(std::string name, R (C::*m)(A...)) {
    Add<R(T&, A...)>(std::move(name), std::function<R(T&, A...)>([m](T& self, A... a) -> R {
                       return (self.*m)(std::forward<A>(a)...);
                     }));
  }
  template <class R, class C, class... A>
  void AddMember(std::string name, R (C::*m)(A...) const) {
    Add<R(const T&, A...)>(std::move(name), std::function<R(const T&, A...)>([m](const T& self, A... a) -> R {
                             return (self.*m)(std::forward<A>(a)...);
                           }));
  }

  TypeRecord* record_;
};

// Builds a ModuleRecord in the order of the calls.
class ModuleBuilder {
 public:
  explicit ModuleBuilder(std::string module_name, std::string version = "1.0.0");

  // Declares class T under name (default: its full C++ name). A second type of the same name or
  // the same C++ type is a programming error (std::logic_error).
  template <class T>
  TypeBuilder<T> Type(std::string name = {}) {
    TypeBuilder<T> b(Add(std::move(name), TypeTag<T>(), false));
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) b.template Factory<>();
    return b;
  }
  // Declares interface I (no factories).
  template <class I>
  TypeBuilder<I> Interface(std::string name = {}) {
    return TypeBuilder<I>(Add(std::move(name), TypeTag<I>(), true));
  }

  // The finished record; the builder is empty afterwards.
  std::unique_ptr<ModuleRecord> Build();

 private:
  TypeRecord& Add(std::string name, std::string type_id, bool is_interface);
  std::unique_ptr<ModuleRecord> record_;
};

}  // namespace Platform

// The versioned C entry every logic module exports, returning a record the caller owns.
#define TARSK_MODULE_ENTRY_SYMBOL "tarsk_module_v1"
extern "C" {
typedef ::Platform::ModuleRecord* (*TarskModuleEntryFn)();
}

namespace Platform::detail {
// Runs describe, turning an escaping exception into an error line and a null record.
ModuleRecord* RunModuleEntry(std::unique_ptr<ModuleRecord> (*describe)()) noexcept;
}  // namespace Platform::detail

// Defines the module's entry from a function std::unique_ptr<Platform::ModuleRecord> describe().
// Use once per shared object.
#define TARSK_MODULE(describe)                                                                      \
  extern "C" __attribute__((visibility("default"))) ::Platform::ModuleRecord* tarsk_module_v1() { \
    return ::Platform::detail::RunModuleEntry(&describe);                                           \
  }
