/*
 * Shows a question and routes button presses to the callbacks stored by the latest Show. The
 * button listeners are attached once and read those callbacks at press time, so a new question
 * swaps the functions and leaves the listeners alone. The free functions reach the box through
 * UiMgr.
 */
#include "shell/ui/ui_msg_box.h"

#include "engine/log.h"
#include "shell/ui/ui_mgr.h"

namespace Tarsk {

UiMsgBox::UiMsgBox(const UiMsgBox& other)
    : Engine::Behaviour(other), TextInfo(other.TextInfo), BtnOk(other.BtnOk), BtnCancel(other.BtnCancel) {}

void UiMsgBox::Show(std::string info, std::function<void()> cb_ok, std::function<void()> cb_cancel) {
  TextInfo->SetText(std::move(info));
  cb_ok_ = std::move(cb_ok);
  cb_cancel_ = std::move(cb_cancel);
  // One listener of ours per button, attached to the buttons set now.
  if (hooked_ok_ != BtnOk || hooked_cancel_ != BtnCancel || !ok_listener_ || !cancel_listener_) {
    Unhook();
    hooked_ok_ = BtnOk;
    hooked_cancel_ = BtnCancel;
    // The callback is copied before it runs: it may Show the box again.
    ok_listener_ = BtnOk->OnClick.AddListener([this] {
      if (auto cb = cb_ok_) cb();
    });
    cancel_listener_ = BtnCancel->OnClick.AddListener([this] {
      if (auto cb = cb_cancel_) cb();
    });
  }
}

// Removes listeners from the buttons they were attached to, which may differ from the current
// BtnOk and BtnCancel. A button that no longer exists is skipped.
void UiMsgBox::Unhook() {
  if (auto* b = hooked_ok_.Get(); b && ok_listener_) b->OnClick.RemoveListener(ok_listener_);
  if (auto* b = hooked_cancel_.Get(); b && cancel_listener_) b->OnClick.RemoveListener(cancel_listener_);
  // Zero means not attached, which makes the next Show hook the buttons again.
  ok_listener_ = cancel_listener_ = 0;
  hooked_ok_.Reset();
  hooked_cancel_.Reset();
}

void UiMsgBox::OnDestroy() {
  // The listeners capture this, so they have to leave the buttons before the box is gone.
  Unhook();
  cb_ok_ = nullptr;
  cb_cancel_ = nullptr;
}

void ShowLaunchMsgBox(const std::string& text, std::function<void()> on_ok, std::function<void()> on_cancel) {
  UiMsgBox* box = UiMgr::GetOrCreateUi<UiMsgBox>();
  if (!box) {
    Engine::Debug::LogError("UiMsgBox is missing: " + text);
    return;
  }
  box->Show(text, std::move(on_ok), std::move(on_cancel));
}

void HideLaunchMsgBox() { UiMgr::DestroyUi<UiMsgBox>(); }

}  // namespace Tarsk
