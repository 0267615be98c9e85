#pragma once
// Component-name resolution.
// The component name of a class whose direct base is ComponentOf<TState> is the ComponentAttribute
// name declared on TState itself (TARSK_COMPONENT_ATTRIBUTE), else its simple class name; that result
// is cached per class. Any other class (derived from ComponentLocal, or from a concrete component)
// gets its simple class name, computed on every call and never cached. Main thread only.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

#include "engine/simple_name.h"
#include "entity/component.h"
#include "entity/component_attributes.h"
#include "entity/register/rpc_lookup.h"
#include "platform/serializer/ordered_map.h"

namespace Tarsk {

// A component class as a value: its type, how to construct it, and what its name rule reads.
class ComponentType {
 public:
  template <class T>
  static const ComponentType& Of();

  const std::type_info& Type() const { return *type_; }
  // A new T from its constructor without arguments; std::logic_error for an abstract class.
  std::shared_ptr<Component> Construct() const;

  friend bool operator==(const ComponentType& a, const ComponentType& b) { return *a.type_ == *b.type_; }

 private:
  friend struct TarskUtils;
  ComponentType() = default;

  const std::type_info* type_ = nullptr;
  std::shared_ptr<Component> (*construct_)() = nullptr;
  // The ComponentOf<TState> base the class derives from, if any, and TState's ComponentAttribute.
  const std::type_info* state_base_ = nullptr;
  std::optional<ComponentAttribute> (*state_attribute_)() = nullptr;
};

// The remote-call declaration lookups come from RpcDeclarations.
struct TarskUtils : RpcDeclarations {
  static std::string GetComponentName(const ComponentType& type);
  template <class TComponent>
  static std::string GetComponentName() {
    return GetComponentName(ComponentType::Of<TComponent>());
  }
  // The cache: component class -> component name, in the order the names were resolved.
  static const Platform::OrderedMap<std::type_index, std::string>& DicComponentName();
  static void ClearDicComponentName();  // for tests

  // Whether base is one of the direct base classes of derived.
  static bool IsDirectBase(const std::type_info& derived, const std::type_info& base);
};

template <class T>
const ComponentType& ComponentType::Of() {
  static_assert(std::is_base_of_v<Component, T>, "ComponentType::Of<T>: T must derive from Component");
  static const ComponentType type = [] {
    ComponentType t;
    t.type_ = &typeid(T);
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
      t.construct_ = []() -> std::shared_ptr<Component> { return std::make_shared<T>(); };
    if constexpr (requires { typename T::TarskStateType; }) {
      using S = typename T::TarskStateType;
      if constexpr (std::is_base_of_v<ComponentOf<S>, T>) {
        t.state_base_ = &typeid(ComponentOf<S>);
        t.state_attribute_ = &FindComponentAttribute<S>;
      }
    }
    return t;
  }();
  return type;
}

// Makes TComponent and names it with the name GetName resolved (none before the first GetName).
template <class TComponent>
class ComponentFactoryOf : public ComponentFactory {
 public:
  std::string GetName() override {
    Name = TarskUtils::GetComponentName<TComponent>();
    return *Name;
  }
  std::shared_ptr<Component> CreateComponent() override {
    auto component = std::make_shared<TComponent>();
    component->Name = Name;
    return component;
  }

  std::optional<std::string> Name;
};

namespace detail {
template <class T>
std::shared_ptr<ComponentFactory> MakeComponentFactory() {
  return std::make_shared<ComponentFactoryOf<T>>();
}
}  // namespace detail

}  // namespace Tarsk
