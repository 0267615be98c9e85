#include "ui/gui_ext/gui_view.h"

#include "ui/gui_ext/gui_forward.h"

namespace Tarsk {

void GuiView::OnMessage(const std::string& msg) {
  if (auto w = GuiForward::Reaching(&AssemblesWrapper::FuncOnGuiMsg)) w->OnGuiMsg(GetGameObject(), msg);
}

}  // namespace Tarsk
