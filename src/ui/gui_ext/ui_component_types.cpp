#include "ui/gui_ext/ui_component_types.h"

#include "engine/serialization.h"
#include "ui/gui_ext/gui_component.h"
#include "ui/gui_ext/gui_tint.h"
#include "ui/gui_ext/gui_view.h"
#include "ui/gui_ext/reference_collector.h"

namespace Tarsk {

void RegisterUiComponentTypes() {
  using Engine::ComponentTypes;
  ComponentTypes::Register<GuiView>("GuiView").Field("Objs", &GuiView::Objs);
  ComponentTypes::Register<GuiComponent>("GuiComponent").Field("ScriptObjName", &GuiComponent::ScriptObjName);
  ComponentTypes::Register<GuiTint>("GuiTint");
  ComponentTypes::Register<ReferenceCollector>("ReferenceCollector").Field("data", &ReferenceCollector::data);
}

}  // namespace Tarsk
