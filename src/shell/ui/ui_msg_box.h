#pragma once
// The launch message box: a question and OK / Cancel. Show sets the text and makes the given
// callbacks the ones the buttons call (each only when present); a later Show replaces both, so
// a press never reaches the callbacks of an earlier question.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/object.h"
#include "engine/ui_widgets.h"

namespace Tarsk {

class UiMsgBox : public Engine::Behaviour {
 public:
  Engine::Handle<Engine::Text> TextInfo;
  Engine::Handle<Engine::Button> BtnOk;
  Engine::Handle<Engine::Button> BtnCancel;

  UiMsgBox() = default;
  UiMsgBox(const UiMsgBox& other);  // a copy has no callbacks

  void Show(std::string info, std::function<void()> cb_ok, std::function<void()> cb_cancel);

 protected:
  void OnDestroy() override;

 private:
  void Unhook();
  std::function<void()> cb_ok_;
  std::function<void()> cb_cancel_;
  Engine::Handle<Engine::Button> hooked_ok_, hooked_cancel_;
  std::uint64_t ok_listener_ = 0, cancel_listener_ = 0;
};

// The one way the host shows its message box: UiMgr's UiMsgBox, activated, then Show; an error
// line (with the text) when the scene has none. HideLaunchMsgBox deactivates it.
void ShowLaunchMsgBox(const std::string& text, std::function<void()> on_ok, std::function<void()> on_cancel);
void HideLaunchMsgBox();

}  // namespace Tarsk
