#include "ui/gui_ext/gui_component.h"

#include "engine/log.h"
#include "ui/gui_ext/gui_forward.h"

namespace Tarsk {

namespace {

// What an event sends: a copy, since the logic may destroy the object (and its name) while it
// still reads the text it was given.
std::string NameOf(const Engine::GameObject* go) { return go ? go->Name() : std::string(); }

}  // namespace

Tarsk::GuiView* GuiComponent::FindView() {
  Engine::GameObject* go = GetGameObject();
  gui_view_ = go ? go->GetComponentInParent<Tarsk::GuiView>() : nullptr;
  return gui_view_.Get();
}

void GuiComponent::Start() {
  Tarsk::GuiView* view = FindView();
  Engine::GameObject* go = GetGameObject();
  Engine::Handle<GuiComponent> self(this);
  if (auto* b = go->GetComponent<Engine::Button>()) {
    button_ = b;
    click_listener_ = b->OnClick.AddListener([self] {
      if (GuiComponent* c = self.Get()) c->OnButtonClick();
    });
  }
  if (auto* s = go->GetComponent<Engine::Slider>()) {
    slider_ = s;
    slider_listener_ = s->OnValueChanged.AddListener([self](float v) {
      if (GuiComponent* c = self.Get()) c->OnSliderValueChanged(v);
    });
  }
  if (ScriptObjName.empty() || !view) return;
  if (GuiForward::Reaching logic(&AssemblesWrapper::FuncOnGuiCreateCom); logic)
    logic(view->GetGameObject(), go, std::string(ScriptObjName));
}

void GuiComponent::OnDestroy() {
  if (Engine::Button* b = button_.Get()) b->OnClick.RemoveListener(click_listener_);
  if (Engine::Slider* s = slider_.Get()) s->OnValueChanged.RemoveListener(slider_listener_);
}

void GuiComponent::Dropped(const char* event) const {
  Engine::Debug::LogWarning(std::string("GuiComponent: ") + event + " on \"" + Name() +
                            "\" dropped: no GuiView on it or above");
}

void GuiComponent::OnButtonClick() {
  GuiForward::Reaching logic(&AssemblesWrapper::FuncOnGuiButtonClick);
  if (!logic) return;
  Tarsk::GuiView* view = gui_view_.Get();
  if (!view) return Dropped("click");
  Engine::GameObject* go = GetGameObject();
  logic(NameOf(view->GetGameObject()), NameOf(go), go);
}

void GuiComponent::OnSliderValueChanged(float v) {
  GuiForward::Reaching logic(&AssemblesWrapper::FuncOnGuiSliderValueChange);
  if (!logic) return;
  Tarsk::GuiView* view = gui_view_.Get();
  if (!view) view = FindView();
  if (!view) return Dropped("slider change");
  logic(NameOf(view->GetGameObject()), NameOf(GetGameObject()), v);
}

void GuiComponent::OnSliderValueYChanged(Engine::Vector2 vect2) { OnSliderValueChanged(vect2.y); }

}  // namespace Tarsk
