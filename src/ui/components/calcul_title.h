#pragma once
// CalculTitle: a sticky section title. updateCurrentTitle() walks listText in order and copies into
// targetText the text of the last one whose object is active in the hierarchy and whose world y
// is above targetText's by more than cmpDistance; when none qualifies targetText gets defaulTxt.
// Nothing calls it on its own (the lifecycle hooks do nothing); absent texts are skipped, and
// without a targetText it does nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/ui_widgets.h"

namespace Tarsk {

class CalculTitle : public Engine::Behaviour {
 public:
  std::vector<Engine::Handle<Engine::RichText>> listText;
  Engine::Handle<Engine::RichText> targetText;
  std::int32_t cmpDistance = 0;
  Engine::Handle<Engine::RichText> defaultText;  // not read
  std::string defaulTxt;

  void updateCurrentTitle();
};

}  // namespace Tarsk
