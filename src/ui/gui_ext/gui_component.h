#pragma once
// GuiComponent sits on a UI element (button, slider, anything) and reports its creation, clicks
// and value changes to the logic through the entry wrapper's bindings (gate: gui_forward.h).
//
// - At start it finds its GuiView (own object first, then the nearest ancestor) and, when
//   ScriptObjName is not empty and a GuiView was found, announces (view object, own object,
//   ScriptObjName) through "OnGuiCreateCom". That happens once: an element started before the
//   logic was created is never announced.
// - At start it also subscribes OnButtonClick to a Button and OnSliderValueChanged to a Slider of
//   its own object (our templates carry no event bindings); the subscriptions end with it.
// - OnButtonClick forwards (view name, own name, own object) through "OnGuiButtonClick", using the
//   GuiView found at start (or since by a slider handler). The slider handlers forward (view name,
//   own name, value) through "OnGuiSliderValueChange", looking the GuiView up again while none is known;
//   OnSliderValueYChanged sends the vector's y. The view name is the GuiView object's name.
// - An event that would reach the logic but has no GuiView to name (none on the element or above,
//   or it is gone) is dropped with the warning
//   "GuiComponent: <event> on \"<own name>\" dropped: no GuiView on it or above".
// Main thread only; a click path makes no allocation.
#include <any>
#include <cstdint>
#include <string>

#include "engine/game_object.h"
#include "engine/math_types.h"
#include "engine/ui_widgets.h"
#include "ui/gui_ext/gui_view.h"

namespace Tarsk {

class GuiComponent : public Engine::Behaviour {
 public:
  std::any UserData;  // free for the logic, never read here
  std::string ScriptObjName;

  // The GuiView found at start (or by a slider handler); null when none or gone.
  Tarsk::GuiView* GuiView() const { return gui_view_.Get(); }

  void OnButtonClick();
  void OnSliderValueChanged(float v);
  void OnSliderValueYChanged(Engine::Vector2 vect2);

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  Tarsk::GuiView* FindView();
  void Dropped(const char* event) const;
  Engine::Handle<Tarsk::GuiView> gui_view_;
  Engine::Handle<Engine::Button> button_;
  Engine::Handle<Engine::Slider> slider_;
  std::uint64_t click_listener_ = 0, slider_listener_ = 0;
};

}  // namespace Tarsk
