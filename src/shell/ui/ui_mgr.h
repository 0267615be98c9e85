#pragma once
// The launch UI registry: scene components by their type's simple name. The constructor
// registers the launch view under "UiLaunch" and the message box under "UiMsgBox" from
// Client::Config() (std::logic_error when the scene has no ClientConfig); an absent view is
// registered as absent. The registry is process-wide; the instance only fills and empties it.
// Objects are only activated and deactivated, never created or destroyed.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/game_object.h"
#include "engine/object.h"
#include "engine/simple_name.h"

namespace Tarsk {

class UiMgr {
 public:
  UiMgr();
  UiMgr(const UiMgr&) = delete;
  UiMgr& operator=(const UiMgr&) = delete;
  // Empties the registry and logs "UiMgr.Dispose()".
  void Dispose();

  // The component registered for T with its object activated first; null when none.
  template <class T>
  static T* CreateUi() {
    return dynamic_cast<T*>(Activate(Engine::SimpleName<T>(), true));
  }
  template <class T>
  static T* GetOrCreateUi() {
    return CreateUi<T>();
  }
  // Deactivates the registered component's object; nothing when none.
  template <class T>
  static void DestroyUi() {
    Activate(Engine::SimpleName<T>(), false);
  }
  // The registered component only while its object is active.
  template <class T>
  static T* GetUi() {
    Engine::Component* c = Find(Engine::SimpleName<T>());
    if (!c) return nullptr;
    Engine::GameObject* go = c->GetGameObject();
    return go && go->ActiveSelf() ? dynamic_cast<T*>(c) : nullptr;
  }

  // Registers (or replaces) a component under a name.
  static void Register(std::string name, Engine::Component* component);
  static std::size_t Count();

 private:
  static Engine::Component* Find(std::string_view name);
  static Engine::Component* Activate(std::string_view name, bool active);
};

}  // namespace Tarsk
