#pragma once
// Components: the units of behaviour that the logic attaches to entities, and bus listeners.
//  - Component: the abstract base with the lifecycle hooks (Create, Awake, OnStart, Destroy,
//    OnDestroy), event hooks (HandleEvent, HandleSelfEvent) and the bus operations.
//  - ComponentLocal: a component without state.
//  - ComponentOf<TState>: a component whose state object of type TState is made by the state factory
//    that the client facade keeps under TState's simple name.
// Components are shared objects (std::shared_ptr); their scene, entity and bus are held weakly.
// Callbacks: a member binding of a component (ListenEvent(this, &C::OnE), Delegate(this, &C::F))
// keeps it alive while the call runs, so a handler may destroy its own entity or unload the scene,
// and is skipped once the component is gone. A lambda capturing a raw `this` has no such guard: the
// bus and the update manager outlive components (Unload leaves them alone) and would call it on a
// freed object; wrap it as WeakBind(this, lambda) (delegate.h).
//
// Scene and Entity are completed elsewhere. The operations that need them are templates compiled
// where they are used, and read (Scene) GetEventContext() -> std::shared_ptr<EventContext>,
// GetClient() -> IClient* or a smart pointer to it, GetNodeGraph(name); (Entity) GetId(),
// GetContainerType(), GetContainerId() (texts, optional or plain).
#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "engine/simple_name.h"
#include "entity/delegate.h"
#include "entity/event/event.h"
#include "entity/event/event_context.h"
#include "entity/event/event_listener.h"
#include "platform/serializer/json_serializer.h"
#include "platform/serializer/ordered_map.h"
#include "platform/serializer/proto_serializer.h"
#include "platform/serializer/record.h"
#include "rpc/i_client.h"

namespace Tarsk {

class Scene;
class Entity;
class Component;
class ComponentStateFactory;

enum class EntityStateSourceType : std::int32_t { None = 0, ProtoBuf = 1, BsonDocument = 2 };

// The source a state is made from: nothing, Protocol Buffers bytes (EntityData) or the JSON text of
// a ComponentPrefab.
using ComponentStateSource = std::variant<std::monostate, Platform::Bytes, std::string>;
// Creation parameters handed to Create and Awake; absent is a null pointer.
using CreateParams = Platform::OrderedMap<std::string, std::any>;
using DestroyReason = std::optional<std::string>;
using DestroyUserData = std::optional<Platform::Bytes>;

// A component's state object. An entity exports it through its two encodings.
class IComponentState {
 public:
  virtual ~IComponentState() = default;
  // Applies one changed value given as text.
  virtual void ApplyDirtyState(const std::string& key, const std::string& value) = 0;
  virtual Platform::Bytes EncodeProto() const = 0;
  virtual std::string EncodeJson() const = 0;
};

// Implements the encodings of a state record Derived (a described record) deriving from Interface.
template <class Derived, class Interface = IComponentState>
class ComponentStateRecord : public Interface {
 public:
  Platform::Bytes EncodeProto() const override { return Platform::ProtoEncode(static_cast<const Derived&>(*this)); }
  std::string EncodeJson() const override { return Platform::JsonEncode(static_cast<const Derived&>(*this)); }
};

namespace detail {
// Names Scene and Entity through a template argument, so that code using them is compiled only
// where it is instantiated (where they are complete).
template <class Dep>
struct Late {
  using SceneType = Scene;
  using EntityType = Entity;
};
template <class P>
auto* RawPointer(const P& p) {
  if constexpr (std::is_pointer_v<P>)
    return p;
  else
    return p.get();
}
}  // namespace detail

class Component : public EventListener {
 public:
  using EventCallables = Platform::OrderedMap<std::string, std::vector<Delegate<void(Event&)>>>;

  Component() = default;
  ~Component() override = default;

  virtual bool GetDbSyncFlag() const { return db_sync_flag_; }
  virtual void SetDbSyncFlag(bool value) { db_sync_flag_ = value; }
  // Makes the component's state.
  virtual void Create(EntityStateSourceType source_type, const ComponentStateSource& source,
                      const CreateParams* create_params) = 0;
  virtual void Destroy(const DestroyReason& reason, const DestroyUserData& user_data) = 0;
  virtual void Awake(const CreateParams* create_params) = 0;
  virtual void OnStart() = 0;
  virtual void OnDestroy(const DestroyReason& reason, const DestroyUserData& user_data) = 0;
  virtual void HandleSelfEvent(SelfEvent& ev) = 0;
  virtual std::shared_ptr<IComponentState> GetState() const = 0;
  virtual void OnClientApplyDirtyStatesDone(const std::set<std::string>& keys) { (void)keys; }

  // The component name; set by whoever makes the component.
  std::optional<std::string> Name;
  // Stored for the logic; the framework neither reads nor fills it.
  Platform::OrderedMap<std::string, Delegate<void()>> MapEntityMethod;

  std::shared_ptr<Scene> GetScene() const { return scene_.lock(); }
  std::shared_ptr<Entity> GetEntity() const { return entity_.lock(); }

  // Sets the scene, the entity and the listener's bus (the scene's).
  template <class Dep = void>
  void SetSceneAndEntity(const std::shared_ptr<Scene>& scene, const std::shared_ptr<Entity>& entity);

  // Bus operations on the component's EventContext; std::logic_error when it has none.
  template <class T>
  T& GenEvent() {
    return RequireBus("GenEvent")->template GenEvent<T>();
  }
  // Subscribes the component itself (it must be held by a shared_ptr).
  template <class T>
  void ListenEvent() {
    RequireBus("ListenEvent")->template ListenEvent<T>(static_cast<EventListener&>(*this));
  }
  // Records the callable (every time) and subscribes it (once per distinct callable).
  template <class T>
  void ListenEvent(const Delegate<void(T&)>& action) {
    std::shared_ptr<EventContext> bus = RequireBus("ListenEvent");
    RecordCallable(Engine::SimpleName<T>(), EventContext::ToEventAction(action));
    bus->template ListenEvent<T>(action);
  }
  // The same for a member function taking a T (equal to Delegate<void(T&)>(obj, member)).
  template <class T, class C>
  void ListenEvent(C* obj, void (C::*member)(T&)) {
    std::shared_ptr<EventContext> bus = RequireBus("ListenEvent");
    RecordCallable(Engine::SimpleName<T>(), EventContext::MemberAction(obj, member).checked);
    bus->template ListenEvent<T>(obj, member);
  }
  // Removes every callable recorded by ListenEvent(action), then the component itself everywhere.
  // Without a bus (gone, or never set) there is nothing subscribed: it only forgets the record.
  void UnListenAllEvent();
  // The callables recorded per event name; null until the first ListenEvent(action).
  const std::shared_ptr<EventCallables>& GetMapEventListener() const { return map_event_listener_; }

  // Proxies of RPC interface T from the scene's client facade (none when T is not registered). The
  // proxy addressed to this component is none, without asking the facade, when the entity has no id
  // (0), no container address or the component has no name.
  template <class T>
  std::shared_ptr<T> GetContainerRpc() {
    return GetContainerRpc<T>(std::string());
  }
  template <class T>
  std::shared_ptr<T> GetContainerRpc(const std::string& container_id);
  template <class T>
  std::shared_ptr<T> GetEntityRpc();
  template <class Dep = void>
  auto GetNodeGraph(const std::string& nodegraph_name);

 protected:
  // The state factory registered under a state type's simple name; std::runtime_error when the
  // component has no scene or the client facade has none under that name.
  std::shared_ptr<ComponentStateFactory> FindStateFactory2(const std::string& state_name) const;

 private:
  using StateFactoryLookup = std::shared_ptr<ComponentStateFactory> (*)(const Scene&, const std::string&);

  std::shared_ptr<EventContext> RequireBus(const char* operation) const;
  std::shared_ptr<Scene> RequireScene(const char* operation) const;
  void RecordCallable(const std::string& ev_name, Delegate<void(Event&)> action);

  bool db_sync_flag_ = true;
  std::weak_ptr<Scene> scene_;
  std::weak_ptr<Entity> entity_;
  // Set together with the scene, by code that sees the complete Scene.
  StateFactoryLookup state_factory_lookup_ = nullptr;
  std::shared_ptr<EventCallables> map_event_listener_;
};

// A component without state: Create does nothing, Destroy calls OnDestroy, GetState is none.
class ComponentLocal : public Component {
 public:
  void Create(EntityStateSourceType, const ComponentStateSource&, const CreateParams*) override {}
  void Destroy(const DestroyReason& reason, const DestroyUserData& user_data) override { OnDestroy(reason, user_data); }
  std::shared_ptr<IComponentState> GetState() const override { return nullptr; }
};

// The state factory of a component: registered by the client facade under both names.
class ComponentStateFactory {
 public:
  virtual ~ComponentStateFactory() = default;
  virtual std::string GetName() = 0;
  // The simple name of the state type it makes; ComponentOf<TState> looks factories up by it.
  virtual std::string GetName2() = 0;
  virtual std::shared_ptr<IComponentState> CreateState(Component& com, EntityStateSourceType source_type,
                                                       const ComponentStateSource& source) = 0;
};

// A component with a state of type TState (the state class or interface).
template <class TState>
class ComponentOf : public Component {
 public:
  using TarskStateType = TState;

  // Makes State with the state factory registered under TState's simple name. Throws
  // std::runtime_error when there is none, std::bad_cast when it makes no TState.
  void Create(EntityStateSourceType source_type, const ComponentStateSource& source,
              const CreateParams* create_params) override {
    (void)create_params;
    StateSourceType = source_type;
    std::shared_ptr<ComponentStateFactory> factory = FindStateFactory2(Engine::SimpleName<TState>());
    std::shared_ptr<IComponentState> made = factory->CreateState(*this, source_type, source);
    std::shared_ptr<TState> typed = std::dynamic_pointer_cast<TState>(made);
    if (made && !typed) throw std::bad_cast();
    State = std::move(typed);
  }
  void Destroy(const DestroyReason& reason, const DestroyUserData& user_data) override { OnDestroy(reason, user_data); }
  std::shared_ptr<IComponentState> GetState() const override { return State; }

  EntityStateSourceType StateSourceType = EntityStateSourceType::None;  // of the last Create
  std::shared_ptr<TState> State;                                        // made by Create
};

class ComponentFactory {
 public:
  virtual ~ComponentFactory() = default;
  // The component name it makes.
  virtual std::string GetName() = 0;
  virtual std::shared_ptr<Component> CreateComponent() = 0;
};

template <class Dep>
void Component::SetSceneAndEntity(const std::shared_ptr<Scene>& scene, const std::shared_ptr<Entity>& entity) {
  using S = typename detail::Late<Dep>::SceneType;
  scene_ = scene;
  entity_ = entity;
  if (!scene) {
    SetEventContext({});
    state_factory_lookup_ = nullptr;
    return;
  }
  const S& typed = *scene;
  SetEventContext(typed.GetEventContext());
  state_factory_lookup_ = [](const Scene& s, const std::string& state_name) -> std::shared_ptr<ComponentStateFactory> {
    auto* client = detail::RawPointer(static_cast<const S&>(s).GetClient());
    if (!client) return nullptr;
    return client->GetEntityStateFactory2(state_name);
  };
}

template <class T>
std::shared_ptr<T> Component::GetContainerRpc(const std::string& container_id) {
  using S = typename detail::Late<T>::SceneType;
  std::shared_ptr<S> scene = RequireScene("GetContainerRpc");
  return detail::RawPointer(scene->GetClient())->template GetContainerRpc<T>(container_id);
}

template <class T>
std::shared_ptr<T> Component::GetEntityRpc() {
  using S = typename detail::Late<T>::SceneType;
  using E = typename detail::Late<T>::EntityType;
  std::shared_ptr<E> entity = GetEntity();
  if (!entity || entity->GetId() == 0) return nullptr;
  const auto& container_type = entity->GetContainerType();
  const auto& container_id = entity->GetContainerId();
  auto empty = [](const auto& text) {
    if constexpr (requires { text.has_value(); })
      return !text || text->empty();
    else
      return text.empty();
  };
  if (empty(container_type) || empty(container_id) || !Name || Name->empty()) return nullptr;
  std::shared_ptr<S> scene = RequireScene("GetEntityRpc");
  auto text = [](const auto& t) -> const std::string& {
    if constexpr (requires { t.has_value(); })
      return *t;
    else
      return t;
  };
  return detail::RawPointer(scene->GetClient())
      ->template GetEntityRpc<T>(text(container_type), text(container_id), entity->GetId(), *Name);
}

template <class Dep>
auto Component::GetNodeGraph(const std::string& nodegraph_name) {
  using S = typename detail::Late<Dep>::SceneType;
  std::shared_ptr<S> scene = RequireScene("GetNodeGraph");
  return scene->GetNodeGraph(nodegraph_name);
}

}  // namespace Tarsk
