/*
 * Implements the launch message box over the scene's box and builds the retry-or-quit question on
 * it, so that a caller supplies only a text and a retry step.
 */
#include "shell/updater/retry_or_quit.h"

#include "engine/application.h"
#include "shell/ui/ui_msg_box.h"

namespace Tarsk {

namespace {

class SceneBox final : public ILaunchMsgBox {
 public:
  void ShowMsgBox(const std::string& text, std::function<void()> on_ok, std::function<void()> on_cancel) override {
    ShowLaunchMsgBox(text, std::move(on_ok), std::move(on_cancel));
  }
  void HideMsgBox() override { HideLaunchMsgBox(); }
  void Quit() override { Engine::Application::Quit(); }
};

}  // namespace

std::shared_ptr<ILaunchMsgBox> SceneLaunchMsgBox() {
  // The static owner keeps the box alive, so the weak pointers taken in OfferRetryOrQuit still
  // lock when a button is pressed much later.
  static const std::shared_ptr<ILaunchMsgBox> box = std::make_shared<SceneBox>();
  return box;
}

void OfferRetryOrQuit(const std::shared_ptr<ILaunchMsgBox>& box, const std::string& text, std::function<void()> retry) {
  std::weak_ptr<ILaunchMsgBox> weak = box;
  box->ShowMsgBox(
      text,
      [weak, retry = std::move(retry)] {
        auto b = weak.lock();
        if (!b) return;
        // Hidden before the retry runs, because the retry may show the box again at once and a
        // later hide would close that new question.
        b->HideMsgBox();
        if (retry) retry();
      },
      [weak] {
        if (auto b = weak.lock()) {
          b->HideMsgBox();
          b->Quit();
        }
      });
}

}  // namespace Tarsk
