/*
 * Lets tests drive entities and components without a live client: FakeClient hands out the
 * factories a test registers and ignores or answers null to RPC and configuration requests. The
 * component classes append a line for each recorded hook to one shared journal, so a test can
 * check which hooks ran and in which order. HpStateFactory turns bytes or text into the state that
 * HpComponent is built on. Factories must be registered before code looks them up, since an
 * unregistered name yields null.
 */
#pragma once
// Test support for entities and scenes: a client facade with component and state factories, and
// components that write their hooks into a journal.
#include <memory>
#include <string>
#include <vector>

#include "entity/component.h"
#include "entity/scene.h"
#include "entity/tarsk_utils.h"
#include "platform/serializer/serializer.h"
#include "rpc/i_client.h"

namespace Tarsk::EntityTesting {

// One list for the whole process, because an inline function shares its static across translation
// units. Entries stay until a test clears them, so leftovers from an earlier test would show up in
// the next one.
inline std::vector<std::string>& Journal() {
  static std::vector<std::string> journal;
  return journal;
}

struct HpState : ComponentStateRecord<HpState> {
  std::int32_t Value = 0;
  std::optional<std::string> Note;
  void ApplyDirtyState(const std::string&, const std::string&) override {}
};
// Boost.Describe sees just the members listed here, so a new field must be added to the list to be
// visible to reflection.
BOOST_DESCRIBE_STRUCT(HpState, (), (Value, Note))
TARSK_COMPONENT_ATTRIBUTE(HpState, "Hp")

inline HpState MakeHp(std::int32_t value, std::optional<std::string> note) {
  HpState s;
  s.Value = value;
  s.Note = std::move(note);
  return s;
}

// Writes "<tag>.<hook>" into the journal.
template <class Base>
class Recorder : public Base {
 public:
  std::string tag = "?";
  void Awake(const CreateParams*) override { Journal().push_back(Label() + ".Awake"); }
  void OnStart() override { Journal().push_back(Label() + ".OnStart"); }
  void OnDestroy(const DestroyReason&, const DestroyUserData&) override { Journal().push_back(Label() + ".OnDestroy"); }
  void HandleSelfEvent(SelfEvent&) override { Journal().push_back(Label() + ".Self"); }
  void HandleEvent(Event&) override {}
  // Joins the entity name and the component name: entity "hero" with component "A" journals
  // "hero:A.Awake". Without an entity the first part is "-", and without a Name the second part is
  // empty.
  std::string Label() const {
    // The explicit this-> is required, since GetEntity and Name come from a base that depends on
    // the template parameter.
    std::shared_ptr<Entity> et = this->GetEntity();
    return (et ? et->GetName() : std::string("-")) + ":" + this->Name.value_or("");
  }
};

class HpComponent : public ComponentOf<HpState> {
 public:
  void Awake(const CreateParams*) override { Journal().push_back(Label() + ".Awake"); }
  void OnStart() override { Journal().push_back(Label() + ".OnStart"); }
  void OnDestroy(const DestroyReason&, const DestroyUserData&) override { Journal().push_back(Label() + ".OnDestroy"); }
  void HandleSelfEvent(SelfEvent&) override {}
  void HandleEvent(Event&) override {}
  std::string Label() const {
    std::shared_ptr<Entity> et = GetEntity();
    return (et ? et->GetName() : std::string("-")) + ":" + Name.value_or("");
  }
};

// Separate types with the same behavior, so that each can be given to AddFactory as its own class.
class AComponent : public Recorder<ComponentLocal> {};
class BComponent : public Recorder<ComponentLocal> {};
class CComponent : public Recorder<ComponentLocal> {};

// Makes HpState from Protocol Buffers bytes or JSON text.
class HpStateFactory : public ComponentStateFactory {
 public:
  std::string GetName() override { return "Hp"; }
  // This is the key under which AddStateFactory stores the factory and GetEntityStateFactory2
  // finds it.
  std::string GetName2() override { return Engine::SimpleName<HpState>(); }
  std::shared_ptr<IComponentState> CreateState(Component&, EntityStateSourceType,
                                               const ComponentStateSource& source) override {
    // The merge starts from the defaults, Value 0 and no Note. The source holds one alternative at
    // a time, so at most one merge runs; if it is neither bytes nor text, the default state is
    // returned.
    auto s = std::make_shared<HpState>();
    if (auto* b = std::get_if<Platform::Bytes>(&source)) Platform::ProtoMerge(*b, *s);
    if (auto* t = std::get_if<std::string>(&source)) Platform::JsonMerge(*t, *s);
    return s;
  }
};

class FakeClient : public IClient {
 public:
  template <class T>
  void AddFactory() {
    auto f = std::make_shared<ComponentFactoryOf<T>>();
    factories.InsertOrAssign(f->GetName(), f);
  }
  void AddStateFactory(std::shared_ptr<ComponentStateFactory> f) { state_factories.InsertOrAssign(f->GetName2(), f); }

  std::shared_ptr<Tarsk::Config> GetConfig() const override { return nullptr; }
  void SetConfig(std::shared_ptr<Tarsk::Config>) override {}
  MapSceneType& GetMapScene() override { return map_scene; }
  void SetMapScene(MapSceneType m) override { map_scene = std::move(m); }
  void Close() override {}
  // Null for any name: state factories can be found just through GetEntityStateFactory2.
  std::shared_ptr<ComponentStateFactory> GetEntityStateFactory(const std::string&) override { return nullptr; }
  std::shared_ptr<ComponentStateFactory> GetEntityStateFactory2(const std::string& name) override {
    auto it = state_factories.find(name);
    return it == state_factories.end() ? nullptr : it->second;
  }
  std::shared_ptr<ComponentFactory> GetComponentFactory(const std::string& name) override {
    auto it = factories.find(name);
    return it == factories.end() ? nullptr : it->second;
  }
  void DispatchContainerObserverRpc(const std::string&, const std::string&,
                                    const std::optional<Platform::Bytes>&) override {}
  void DispatchEntityObserverRpc(const std::string&, const std::string&, std::int64_t, const std::string&,
                                 const std::string&, const std::optional<Platform::Bytes>&) override {}

  MapSceneType map_scene;
  Platform::OrderedMap<std::string, std::shared_ptr<ComponentFactory>> factories;
  Platform::OrderedMap<std::string, std::shared_ptr<ComponentStateFactory>> state_factories;

 protected:
  std::shared_ptr<IContainerRpc> GetContainerRpcByType(const std::type_info&, const std::string&) override { return nullptr; }
  std::shared_ptr<IComponentRpc> GetEntityRpcByType(const std::type_info&, const std::string&, const std::string&,
                                           std::int64_t, const std::string&) override {
    return nullptr;
  }
};

}  // namespace Tarsk::EntityTesting
