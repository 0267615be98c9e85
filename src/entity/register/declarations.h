#pragma once
// Remote-call declarations: the data that the client facade's registration scan reads from module
// records (Platform::TypeRecord attributes), and the marker interfaces of callers and observers.
//
// Declarations on interfaces: ContainerRpcAttribute, ContainerRpcObserverAttribute,
// ComponentRpcAttribute, ComponentRpcObserverAttribute. Declarations on classes: RegisterSkipAttribute,
// the four Register...FactoryAttribute / Register...InvokeHelperAttribute markers, and
// ComponentImplDeclaration (a class marked TARSK_COMPONENT_IMPL).
//
// A type's declarations are written once beside it and are read both at compile time (the lookups
// of rpc_lookup.h) and into its module record (DeclareType):
//   TARSK_DECLARE(IContainerStatelessUCenter,
//                 ContainerRpcAttribute("Tarsk.UCenter", "UCenter", ContainerStateType::Stateless))
// The macro must appear in the namespace of the type (the declarations are found by argument-
// dependent lookup).
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/module/module_record.h"
#include "rpc/rpc_types.h"

namespace Tarsk {

// Marker interfaces. Every service contract derives from IContainerRpc.
class IContainerRpc {
 public:
  virtual ~IContainerRpc() = default;
};
class IContainerRpcObserver {
 public:
  virtual ~IContainerRpcObserver() = default;
};
class IComponentRpc {
 public:
  virtual ~IComponentRpc() = default;
};
class IComponentRpcObserver {
 public:
  virtual ~IComponentRpcObserver() = default;
};

// ---- declarations on interfaces

// Calls go to service ServiceName, container type ContainerType, stateless or stateful.
class ContainerRpcAttribute : public Platform::Attribute {
 public:
  ContainerRpcAttribute(std::string service_name, std::string container_type, Tarsk::ContainerStateType state_type)
      : ServiceName(std::move(service_name)), ContainerType(std::move(container_type)), ContainerStateType(state_type) {}
  std::string ServiceName;
  std::string ContainerType;
  Tarsk::ContainerStateType ContainerStateType;
};

// The push observer of containers of ContainerType; the scan makes each implementing class with
// the client facade as its only constructor argument.
class ContainerRpcObserverAttribute : public Platform::Attribute {
 public:
  explicit ContainerRpcObserverAttribute(std::string container_type) : ContainerType(std::move(container_type)) {}
  std::string ContainerType;
};

class ComponentRpcAttribute : public Platform::Attribute {
 public:
  explicit ComponentRpcAttribute(std::string service_name) : ServiceName(std::move(service_name)) {}
  std::string ServiceName;
};

// The push observer of components of ComponentName; the components themselves observe.
class ComponentRpcObserverAttribute : public Platform::Attribute {
 public:
  explicit ComponentRpcObserverAttribute(std::string component_name) : ComponentName(std::move(component_name)) {}
  std::string ComponentName;
};

// ---- declarations on classes

// The class is passed over entirely by the scan (its interfaces' declarations too).
class RegisterSkipAttribute : public Platform::Attribute {};
// The class is a ContainerRpcCallerFactory; one instance is registered under its GetName().
class RegisterContainerRpcCallerFactoryAttribute : public Platform::Attribute {};
// The class is a ComponentRpcCallerFactory; one instance is registered under its GetName().
class RegisterComponentRpcCallerFactoryAttribute : public Platform::Attribute {};
// The class is a ComponentStateFactory; one instance is registered under GetName() and GetName2().
class RegisterComponentStateFactoryAttribute : public Platform::Attribute {};

// Every operation the class's record declares becomes, under its own name, an invoke operation for
// pushes to the observer of that container type (tag: InvokeOperationSignature).
class RegisterContainerRpcObserverInvokeHelperAttribute : public Platform::Attribute {
 public:
  explicit RegisterContainerRpcObserverInvokeHelperAttribute(std::string container_type)
      : ContainerType(std::move(container_type)) {}
  std::string ContainerType;
};
// The same for pushes to components of that component name.
class RegisterComponentRpcObserverInvokeHelperAttribute : public Platform::Attribute {
 public:
  explicit RegisterComponentRpcObserverInvokeHelperAttribute(std::string component_name)
      : ComponentName(std::move(component_name)) {}
  std::string ComponentName;
};

class ComponentFactory;
namespace detail {
template <class T>
std::shared_ptr<ComponentFactory> MakeComponentFactory();  // defined in entity/tarsk_utils.h
}  // namespace detail

// A component class marked for the scan (TARSK_COMPONENT_IMPL); DeclareType adds it by itself,
// with MakeFactory making its ComponentFactoryOf (none when the declaration was added by hand).
class ComponentImplDeclaration : public Platform::Attribute {
 public:
  ComponentImplDeclaration() = default;
  explicit ComponentImplDeclaration(std::shared_ptr<ComponentFactory> (*make_factory)()) : MakeFactory(make_factory) {}
  std::shared_ptr<ComponentFactory> (*MakeFactory)() = nullptr;
};

// ---- attaching declarations to types

using DeclarationList = std::vector<std::shared_ptr<const Platform::Attribute>>;

namespace detail {
// Collects the declarations written with TARSK_DECLARE, keeping their classes for DeclareType.
template <class T>
class DeclarationSink {
 public:
  template <class... A>
  void Add(A&&... declarations) {
    (AddOne(std::forward<A>(declarations)), ...);
  }
  DeclarationList list;
  std::vector<void (*)(Platform::TypeBuilder<T>&, const Platform::Attribute&)> copy;

 private:
  template <class A>
  void AddOne(A&& declaration) {
    using D = std::decay_t<A>;
    static_assert(std::is_base_of_v<Platform::Attribute, D>, "declarations derive from Platform::Attribute");
    list.push_back(std::make_shared<const D>(std::forward<A>(declaration)));
    copy.push_back([](Platform::TypeBuilder<T>& b, const Platform::Attribute& a) {
      b.template Attribute<D>(static_cast<const D&>(a));
    });
  }
};

template <class T>
const DeclarationSink<T>& SinkOf() {
  static const DeclarationSink<T> sink = [] {
    DeclarationSink<T> s;
    if constexpr (requires { TarskDeclarationsOf(std::type_identity<T>{}, s); }) TarskDeclarationsOf(std::type_identity<T>{}, s);
    return s;
  }();
  return sink;
}
}  // namespace detail

// The declarations written for exactly T, in order (none when T has none).
template <class T>
const DeclarationList& DeclarationsOf() {
  return detail::SinkOf<T>().list;
}

// Adds T's declarations (and, for a component class marked TARSK_COMPONENT_IMPL, the
// ComponentImplDeclaration) to a type being built, after its other attributes.
template <class T>
Platform::TypeBuilder<T>& AddDeclarations(Platform::TypeBuilder<T>& builder) {
  const auto& sink = detail::SinkOf<T>();
  for (std::size_t i = 0; i < sink.list.size(); ++i) sink.copy[i](builder, *sink.list[i]);
  if constexpr (requires { TarskComponentImplOf(std::type_identity<T>{}); })
    builder.template Attribute<ComponentImplDeclaration>(&detail::MakeComponentFactory<T>);
  return builder;
}

// Declares class T in a module with its declarations: b.Type<T>() then AddDeclarations.
template <class T>
Platform::TypeBuilder<T> DeclareType(Platform::ModuleBuilder& module, std::string name = {}) {
  Platform::TypeBuilder<T> b = module.Type<T>(std::move(name));
  AddDeclarations(b);
  return b;
}
// Declares interface I in a module with its declarations.
template <class I>
Platform::TypeBuilder<I> DeclareInterface(Platform::ModuleBuilder& module, std::string name = {}) {
  Platform::TypeBuilder<I> b = module.Interface<I>(std::move(name));
  AddDeclarations(b);
  return b;
}

}  // namespace Tarsk

// Through rpc_lookup.h, entity/tarsk_utils.h: MakeComponentFactory's definition.
#include "entity/register/rpc_lookup.h"

#define TARSK_DECLARE(Type, ...)                                                                        \
  template <class TarskSink>                                                                            \
  [[maybe_unused]] inline void TarskDeclarationsOf(::std::type_identity<Type>, TarskSink& tarsk_sink) { \
    tarsk_sink.Add(__VA_ARGS__);                                                                        \
  }
