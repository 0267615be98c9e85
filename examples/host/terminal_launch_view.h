#pragma once
// Shows the launch view in a terminal: after each frame, the version line, the status text and
// the progress bar are printed when (and only when) one of them changed.
#include <optional>
#include <ostream>
#include <string>

#include "engine/game_object.h"
#include "engine/object.h"
#include "shell/ui/ui_launch.h"

namespace Host {

class TerminalLaunchView : public Engine::Behaviour {
 public:
  Engine::Handle<Tarsk::UiLaunch> View;
  std::ostream* Out = nullptr;

  // "[##########..........]  50%" for a value in [0, 1].
  static std::string ProgressBar(float value, int width = 20);

 protected:
  void LateUpdate() override;

 private:
  std::optional<std::string> version_, desc_, bar_;
  std::optional<bool> visible_;
};

}  // namespace Host
