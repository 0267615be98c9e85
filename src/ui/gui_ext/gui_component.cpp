#include "ui/gui_ext/gui_component.h"

#include "engine/log.h"
#include "ui/gui_ext/gui_forward.h"

namespace Tarsk {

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
  if (auto w = GuiForward::Reaching(&AssemblesWrapper::FuncOnGuiCreateCom))
    w->OnGuiCreateCom(view->GetGameObject(), go, ScriptObjName);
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
  auto w = GuiForward::Reaching(&AssemblesWrapper::FuncOnGuiButtonClick);
  if (!w) return;
  Tarsk::GuiView* view = gui_view_.Get();
  if (!view) return Dropped("click");
  w->OnGuiButtonClick(view->Name(), Name(), GetGameObject());
}

void GuiComponent::OnSliderValueChanged(float v) {
  auto w = GuiForward::Reaching(&AssemblesWrapper::FuncOnGuiSliderValueChange);
  if (!w) return;
  Tarsk::GuiView* view = gui_view_.Get();
  if (!view) view = FindView();
  if (!view) return Dropped("slider change");
  w->OnGuiSliderValueChange(view->Name(), Name(), v);
}

void GuiComponent::OnSliderValueYChanged(Engine::Vector2 vect2) { OnSliderValueChanged(vect2.y); }

}  // namespace Tarsk
