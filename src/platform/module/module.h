#pragma once
// Module: a shared handle on a module record (linked into the process or loaded by the module
// loader). Everything taken from it (bound operations, created instances) keeps the record and,
// for a loaded module, its library alive, so the code cannot be unloaded under a caller.
//
// Binding checks the signature tag: Bind<void(float)>(type, "Update") yields a callable only when
// the type has exactly one operation "Update" tagged "void(float32)"; otherwise BindError says why.
//
// References into Record() (types, attributes, operations, copies of their shared pointers) are
// valid only while a copy of the Module lives: keep the Module beside them.
//
// LinkedModules is the process-wide list of modules linked into the host; the host adds them
// explicitly at start (never from static initialisers) and the shell finds "Script" there.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/module/module_record.h"

namespace Platform {

enum class BindFailure { NotFound, Ambiguous, SignatureMismatch, NoFactory, NotConvertible };

class BindError : public std::runtime_error {
 public:
  BindError(BindFailure failure, const std::string& text) : std::runtime_error(text), failure_(failure) {}
  BindFailure Failure() const noexcept { return failure_; }

 private:
  BindFailure failure_;
};

class Module {
 public:
  Module() = default;  // absent
  // A record that needs nothing else alive (linked modules, tests).
  explicit Module(std::shared_ptr<const ModuleRecord> record);

  bool IsPresent() const noexcept { return record_ != nullptr; }
  explicit operator bool() const noexcept { return IsPresent(); }
  // Throws std::logic_error when absent.
  const ModuleRecord& Record() const;
  const std::string& Name() const { return Record().Name(); }
  std::string FullName() const { return Record().FullName(); }
  const TypeRecord* FindType(std::string_view name) const { return Record().FindType(name); }

  // The one operation named name on type, as a callable of signature Sig.
  template <class Sig>
  std::function<Sig> Bind(const TypeRecord& type, std::string_view name) const {
    auto found = type.FindOperations(name);
    if (found.empty())
      throw BindError(BindFailure::NotFound, "type " + type.Name() + " has no operation " + std::string(name));
    if (found.size() > 1)
      throw BindError(BindFailure::Ambiguous,
                      "type " + type.Name() + " has " + std::to_string(found.size()) + " operations named " +
                          std::string(name));
    return Bind<Sig>(*found.front());
  }

  // op (an operation of this module's record) as a callable of signature Sig.
  template <class Sig>
  std::function<Sig> Bind(const OperationRecord& op) const {
    Record();
    const std::string want = SignatureTag<Sig>();
    if (op.Tag != want)
      throw BindError(BindFailure::SignatureMismatch,
                      "operation " + op.Name + " is " + op.Tag + ", not " + want);
    return Wrap<Sig>(static_cast<const detail::TypedCallable<Sig>&>(*op.Callable));
  }

  // A new instance of type made by its factory taking exactly Args, seen as As (the type itself,
  // its base or an interface it implements).
  template <class As, class... Args>
  std::shared_ptr<As> Create(const TypeRecord& type, Args&&... args) const {
    Record();
    const std::string tag = ParameterTag<Args...>();
    const FactoryRecord* factory = type.FindFactory(tag);
    if (!factory) throw BindError(BindFailure::NoFactory, "type " + type.Name() + " has no factory " + tag);
    using Sig = std::shared_ptr<void>(Args...);
    auto& fn = static_cast<const detail::TypedCallable<Sig>&>(*factory->Callable).fn;
    std::shared_ptr<void> made = fn(std::forward<Args>(args)...);
    std::shared_ptr<void> as = type.CastTo(made, TypeTag<As>());
    if (!as) throw BindError(BindFailure::NotConvertible, "type " + type.Name() + " is not a " + TypeTag<As>());
    // The instance's code lives in the module: its last owner also releases the module.
    return std::shared_ptr<As>(static_cast<As*>(as.get()), [keep = record_, as](As*) mutable {
      as.reset();
      keep.reset();
    });
  }

 private:
  template <class Sig>
  struct Wrapper;
  template <class R, class... A>
  struct Wrapper<R(A...)> {
    static std::function<R(A...)> Make(std::shared_ptr<const ModuleRecord> keep,
                                       const detail::TypedCallable<R(A...)>& typed) {
      return [keep = std::move(keep), fn = &typed.fn](A... a) -> R { return (*fn)(std::forward<A>(a)...); };
    }
  };
  template <class Sig>
  std::function<Sig> Wrap(const detail::TypedCallable<Sig>& typed) const {
    return Wrapper<Sig>::Make(record_, typed);
  }

  std::shared_ptr<const ModuleRecord> record_;
};

// Modules linked into the process, in the order they were added.
class LinkedModules {
 public:
  static void Add(Module module);
  // The first module whose simple name is name; absent when there is none.
  static Module Find(std::string_view name);
  static std::vector<Module> All();
  // Forgets every module (tests, shutdown).
  static void Clear();
};

}  // namespace Platform
