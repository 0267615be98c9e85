#pragma once
// View: one screen of the logic, owning one instantiated UI template (its root object, Go) on a
// UI layer. The view manager makes it (ViewMgr::CreateView), calls Create once, and destroys it;
// the logic implements HandleEvent (views are bus listeners), OnCreate and OnDestory, and may
// override the GUI hooks that ViewMgr routes to the first live view of a name.
//
// Opening: OnCreate, the second open-sound request (a factory with sounds), then when the root
// carries a CanvasGroup a 0.2 s linear scale tween from (0, 0, 0) to (1, 1, 1) whose every step
// sets the group's alpha to the root's x scale; without a group the view shows at once.
// Close plays the close sound and then destroys the view through ViewMgr::DestroyView, after the
// mirror-image tween when the root has a CanvasGroup. Closing a view that is closing already or
// no longer valid does nothing; closing kills a running opening tween.
// Views are held by shared_ptr (the bus needs it); callbacks keep them weakly. Main thread only.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/game_object.h"
#include "engine/texture.h"
#include "engine/tween.h"
#include "engine/ui_widgets.h"
#include "entity/event/event_context.h"
#include "entity/event/event_listener.h"
#include "ui/gui_ext/gui_view.h"
#include "ui/ui_layer.h"
#include "ui/view_factory.h"

namespace Tarsk {

using ViewCreateParams = std::map<std::string, std::string>;

class View : public EventListener {
 public:
  static constexpr const char* SoundOpen = "Assets/Arts/Sound/SfxUiOpen.wav";
  static constexpr const char* SoundClose = "Assets/Arts/Sound/SfxUiClose.wav";
  static constexpr float TweenSeconds = 0.2f;

  Engine::Handle<Engine::GameObject> Go;  // the root object; absent once destroyed
  Engine::Handle<Tarsk::GuiView> GuiView;  // the root's GuiView, when it has one
  std::map<std::string, std::string> DicLanguage;
  std::shared_ptr<ViewFactory<>> Factory;
  bool IsValid = false;  // from creation until destruction

  virtual void OnCreate(const std::any& obj, const ViewCreateParams& create_params) = 0;
  virtual void OnDestory() = 0;
  virtual void OnGuiCreateCom(Engine::GameObject* view, Engine::GameObject* obj, const std::string& script_com_name) {
    (void)view, (void)obj, (void)script_com_name;
  }
  virtual void OnGuiButtonClick(const std::string& button_name, Engine::GameObject* go_button) {
    (void)button_name, (void)go_button;
  }
  virtual void OnGuiSliderValueChange(const std::string& slider_name, float value) { (void)slider_name, (void)value; }
  virtual void OnGuiMsg(Engine::GameObject* go, const std::string& msg) { (void)go, (void)msg; }

  // Called by ViewMgr once, after the view is listed.
  void Create(const std::any& obj, const ViewCreateParams& create_params);
  void Close();
  void Destory() { OnDestory(); }
  // The root's own active flag (false without a root).
  bool GetVisible() const;
  void SetVisible(bool visible);
  // Activates the root and sets rtf's local scale to (0.3, 0.3, 1), whatever the type.
  void ShowAnim(Engine::Transform* rtf, ShowAnimType show_anim_type);

  template <class T>
  void ListenEvent() {
    if (auto ctx = GetEventContext()) ctx->ListenEvent<T>(*this);
  }
  // std::logic_error when the view has no event context.
  template <class T>
  T& GenEvent() {
    return Context().GenEvent<T>();
  }
  void UnListenAllEvent();

  // DicLanguage's value of lan_key when present and not empty; otherwise the warning
  // "多语言Key不存在！Key=" + key, and the key itself.
  std::string GetLanguageString(const std::string& lan_key) const;
  // Cover-crop of a background raw image (UiHelper::MakeBgFitScreen); is_portrait is not used.
  void MakeBgFitScreen(bool is_portrait, Engine::RectTransform* rt, Engine::Vector2 textureOriginSize,
                       Engine::RawImage* img);
  // Does nothing.
  void LoadTexture(const std::string& url, std::function<void(const std::string&, std::shared_ptr<Engine::Texture2D>)> cb) {
    (void)url, (void)cb;
  }

  // The closing tween while it runs (null otherwise).
  Engine::TweenPtr TweenClose() const { return tween_close_ && tween_close_->IsActive() ? tween_close_ : nullptr; }

 private:
  friend class ViewMgr;
  EventContext& Context() const;
  bool PlaysSounds() const;
  // The scale tween of the root with the canvas group's alpha following its x scale.
  Engine::TweenPtr ScaleTween(Engine::CanvasGroup* group, Engine::Vector3 from, Engine::Vector3 to);

  Engine::TweenPtr tween_close_;
  Engine::TweenPtr tween_open_;
  bool destroying_ = false;  // the destroy path has begun (its callbacks may re-enter it)
};

}  // namespace Tarsk
