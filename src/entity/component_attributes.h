#pragma once
// Declarations that the logic attaches to its types, and how the framework reads them back.
//  - ComponentAttribute on a state interface names the components whose state is that interface:
//      TARSK_COMPONENT_ATTRIBUTE(IBagState, "Bag")      // at namespace scope, next to IBagState
//    It belongs to that exact type: an interface derived from IBagState does not inherit it.
//  - ComponentImplAttribute marks a component class for the client facade's registration scan:
//      TARSK_COMPONENT_IMPL(BagComponent)
//  - PropAttribute describes a state property; the framework only declares it.
// Both macros declare a function found by argument-dependent lookup on std::type_identity<Type>,
// so they must appear in the namespace of Type.
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace Tarsk {

struct ComponentAttribute {
  ComponentAttribute() = default;
  ComponentAttribute(std::optional<std::string> component_name) : ComponentName(std::move(component_name)) {}
  ComponentAttribute(const char* component_name) : ComponentName(std::string(component_name)) {}
  std::optional<std::string> ComponentName;
};

struct ComponentImplAttribute {};

enum class PropType : std::int32_t { Default = 0, SyncObj = 1 };
enum class PropSyncFlag : std::int32_t { SyncNone = 0, SyncDbOnly = 1, SyncNetworkOnly = 2, SyncDbAndNetwork = 3 };
enum class PropSyncMode : std::int32_t { Set = 0, Lerp = 1 };
enum class PropCallback : std::int32_t { No = 0, Yes = 1 };

struct PropAttribute {
  PropAttribute(Tarsk::PropType prop_type, Tarsk::PropSyncFlag prop_sync_flag, Tarsk::PropSyncMode prop_sync_mode,
                Tarsk::PropCallback prop_callback, std::optional<std::string> default_value)
      : PropType(prop_type),
        PropSyncFlag(prop_sync_flag),
        PropSyncMode(prop_sync_mode),
        PropCallback(prop_callback),
        DefaultValue(std::move(default_value)) {}
  Tarsk::PropType PropType;
  Tarsk::PropSyncFlag PropSyncFlag;
  Tarsk::PropSyncMode PropSyncMode;
  Tarsk::PropCallback PropCallback;
  std::optional<std::string> DefaultValue;
};

// The ComponentAttribute declared on exactly T, if any.
template <class T>
std::optional<ComponentAttribute> FindComponentAttribute() {
  if constexpr (requires { TarskComponentAttributeOf(std::type_identity<T>{}); })
    return ComponentAttribute(TarskComponentAttributeOf(std::type_identity<T>{}));
  else
    return std::nullopt;
}

template <class T>
constexpr bool HasComponentImplAttribute = requires { TarskComponentImplOf(std::type_identity<T>{}); };

}  // namespace Tarsk

#define TARSK_COMPONENT_ATTRIBUTE(Type, Name)                                                   \
  [[maybe_unused]] inline ::Tarsk::ComponentAttribute TarskComponentAttributeOf(::std::type_identity<Type>) { \
    return ::Tarsk::ComponentAttribute(Name);                                                   \
  }

#define TARSK_COMPONENT_IMPL(Type)                                                              \
  [[maybe_unused]] inline ::Tarsk::ComponentImplAttribute TarskComponentImplOf(::std::type_identity<Type>) { \
    return {};                                                                                  \
  }
