/*
 * Hands template messages to the logic, dropping them when it cannot be reached.
 */
#include "ui/gui_ext/gui_view.h"

#include "ui/gui_ext/gui_forward.h"

namespace Tarsk {

void GuiView::OnMessage(const std::string& msg) {
  if (GuiForward::Reaching logic(&AssemblesWrapper::FuncOnGuiMsg); logic) logic(GetGameObject(), msg);
}

}  // namespace Tarsk
