#include "ui/gui_ext/gui_component.h"

#include <cstring>
#include <deque>
#include <string>

#include "engine/log.h"
#include "ui/gui_ext/gui_forward.h"

namespace Tarsk {

namespace {

// What an event sends: copies of the view's and the element's names, since the logic may destroy
// the objects (and their names) while it still reads the texts it was given. The copies live in
// buffers kept per nesting depth of events and reused from event to event, so an event allocates
// nothing once the buffers have grown to the names' lengths.
class SentNames {
 public:
  SentNames(const Engine::GameObject* view, const Engine::GameObject* own) : buffers_(TheBuffers()) {
    const std::size_t depth = buffers_.depth;
    if (depth == 0) {
      view_ = &buffers_.first[0];
      own_ = &buffers_.first[1];
    } else {
      while (buffers_.deeper.size() < 2 * depth) buffers_.deeper.emplace_back();  // references stay valid
      view_ = &buffers_.deeper[2 * depth - 2];
      own_ = &buffers_.deeper[2 * depth - 1];
    }
    CopyInto(*view_, view);
    CopyInto(*own_, own);
    ++buffers_.depth;
  }
  ~SentNames() { --buffers_.depth; }
  SentNames(const SentNames&) = delete;
  SentNames& operator=(const SentNames&) = delete;
  const std::string& View() const { return *view_; }
  const std::string& Own() const { return *own_; }

 private:
  struct Buffers {
    std::size_t depth = 0;  // events under way
    std::string first[2];   // the outermost event's
    std::deque<std::string> deeper;
  };
  static Buffers& TheBuffers() {
    static auto* buffers = new Buffers;  // never destroyed: events may come at exit
    return *buffers;
  }
  // The same name again (the usual case) is copied over in place, a word at a time.
  static void CopyInto(std::string& to, const Engine::GameObject* go) {
    static const std::string none;
    const std::string& from = go ? go->Name() : none;
    const std::size_t n = from.size();
    if (to.size() != n) return to.assign(from), void();
    char* d = to.data();
    const char* f = from.data();
    if (n >= 8) {
      for (std::size_t i = 0; i + 8 < n; i += 8) std::memcpy(d + i, f + i, 8);
      std::memcpy(d + n - 8, f + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(d, f, 4);
      std::memcpy(d + n - 4, f + n - 4, 4);
    } else {
      for (std::size_t i = 0; i < n; ++i) d[i] = f[i];
    }
  }
  Buffers& buffers_;
  std::string* view_;
  std::string* own_;
};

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
  const SentNames names(view->GetGameObject(), go);
  logic(names.View(), names.Own(), go);
}

void GuiComponent::OnSliderValueChanged(float v) {
  GuiForward::Reaching logic(&AssemblesWrapper::FuncOnGuiSliderValueChange);
  if (!logic) return;
  Tarsk::GuiView* view = gui_view_.Get();
  if (!view) view = FindView();
  if (!view) return Dropped("slider change");
  const SentNames names(view->GetGameObject(), GetGameObject());
  logic(names.View(), names.Own(), v);
}

void GuiComponent::OnSliderValueYChanged(Engine::Vector2 vect2) { OnSliderValueChanged(vect2.y); }

}  // namespace Tarsk
