#pragma once
// UiHyperLink: click handler for the links of the rich-text component on its own object.
//
// On a pointer click it looks for the link under the click position (screen pixels). The position
// is seen through the camera of the text's canvas (none for an overlay canvas); a text outside any
// canvas is seen through the main camera. No link: nothing. Otherwise it logs "UiHyperLink=" +
// link id at information level and calls Callback(link id) when it is set.
#include <functional>
#include <string>

#include "engine/event_system.h"
#include "engine/game_object.h"

namespace Tarsk {

class UiHyperLink : public Engine::Behaviour, public Engine::IPointerClickHandler {
 public:
  std::function<void(const std::string& link_id)> Callback;

  void OnPointerClick(Engine::PointerEventData& data) override;
};

}  // namespace Tarsk
