#pragma once
// The start-up's message box as the update states reach it, and the one retry-or-quit offer they
// all make where the start-up cannot go on: OK hides the box and retries the step, Cancel hides
// it and quits the application. The box's callbacks hold the box weakly and the retry whatever it
// captured (a state captures itself weakly); once the box is gone a press does nothing.
#include <functional>
#include <memory>
#include <string>

namespace Tarsk {

class ILaunchMsgBox {
 public:
  virtual ~ILaunchMsgBox() = default;
  // Shows the box (activating it) with the text; a press calls the callback of this Show.
  virtual void ShowMsgBox(const std::string& text, std::function<void()> on_ok, std::function<void()> on_cancel) = 0;
  virtual void HideMsgBox() = 0;
  virtual void Quit() = 0;
};

// The scene's box (UiMgr's UiMsgBox) and the application's quit.
std::shared_ptr<ILaunchMsgBox> SceneLaunchMsgBox();

void OfferRetryOrQuit(const std::shared_ptr<ILaunchMsgBox>& box, const std::string& text, std::function<void()> retry);

}  // namespace Tarsk
