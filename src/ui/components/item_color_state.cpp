/*
 * Picks the colour once from the state, then walks the handles and sets it on each Image it can
 * reach.
 */
#include "ui/components/item_color_state.h"

#include "engine/ui_widgets.h"

namespace Tarsk {

void ItemColorState::ChangeState(ColorStateEnum state) {
  const Engine::Color c = state != ColorStateEnum::normal ? activeColor : normalColor;
  for (const auto& item : colorItems)
    if (Engine::GameObject* go = item.Get())
      if (auto* img = go->GetComponent<Engine::Image>()) img->SetColor(c);
}

}  // namespace Tarsk
