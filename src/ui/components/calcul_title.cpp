/*
 * Rewrites the target's text on each call from one pass over the list.
 */
#include "ui/components/calcul_title.h"

namespace Tarsk {

void CalculTitle::updateCurrentTitle() {
  Engine::RichText* target = targetText.Get();
  if (!target) return;
  const float target_y = target->GetTransform()->Position().y;
  const Engine::RichText* found = nullptr;
  for (const auto& h : listText) {
    const Engine::RichText* t = h.Get();
    // The comparison is strict: with the target at 100 and cmpDistance 10, a title at 110 fails
    // and one at 111 passes.
    if (t && t->GetGameObject()->ActiveInHierarchy() &&
        t->GetTransform()->Position().y - target_y > float(cmpDistance))
      found = t;
  }
  target->SetText(found ? found->GetText() : defaulTxt);
}

}  // namespace Tarsk
