#pragma once
// GuiView sits on the root of a view template and maps keys to the template's objects; its
// OnMessage forwards free-form messages of the template (animation events, controls) to the logic.
//
// - GetObj<T>(key) walks Objs in authoring order and answers for the first entry whose Key equals
//   key (byte-wise): that entry object's component T (GetObj<GameObject> gives the object itself),
//   or null when the object has none or is gone. Null when no key matches; later duplicates of a
//   key are never reached.
// - OnMessage(msg) forwards (own object, msg) through the logic's "OnGuiMsg" binding, only when
//   the entry wrapper exists, the binding is set and the logic is created; else it is dropped
//   without a log line (see gui_forward.h).
// Main thread only.
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <boost/describe.hpp>

#include "engine/game_object.h"
#include "engine/ui_widgets.h"

namespace Tarsk {

struct GuiGo {
  std::string Key;
  Engine::Handle<Engine::GameObject> Obj;
};
BOOST_DESCRIBE_STRUCT(GuiGo, (), (Key, Obj))

class GuiView : public Engine::Behaviour {
 public:
  std::vector<GuiGo> Objs;

  template <class T>
  T* GetObj(std::string_view key) const {
    for (const GuiGo& g : Objs) {
      if (g.Key != key) continue;
      Engine::GameObject* go = g.Obj.Get();
      if constexpr (std::is_same_v<T, Engine::GameObject>)
        return go;
      else
        return go ? go->GetComponent<T>() : nullptr;
    }
    return nullptr;
  }
  Engine::Transform* GetObjAsTransform(std::string_view key) const { return GetObj<Engine::Transform>(key); }
  Engine::RichText* GetObjAsGuiRichText(std::string_view key) const { return GetObj<Engine::RichText>(key); }
  Engine::Text* GetObjAsText(std::string_view key) const { return GetObj<Engine::Text>(key); }
  Engine::Image* GetObjAsImage(std::string_view key) const { return GetObj<Engine::Image>(key); }
  Engine::Button* GetObjAsButton(std::string_view key) const { return GetObj<Engine::Button>(key); }

  void OnMessage(const std::string& msg);
};

}  // namespace Tarsk
