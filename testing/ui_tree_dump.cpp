/*
 * Prints the canvas tree as the scene has it and then ViewMgr's own records, so that a
 * disagreement between the two shows up in one text. The scene part goes two levels deep at most:
 * the canvas's children, and below a registered layer its views. It only reads state, and missing
 * objects are printed as notes.
 */
#include "testing/ui_tree_dump.h"

#include <sstream>

#include "engine/game_object.h"
#include "engine/ui_widgets.h"
#include "ui/view_mgr.h"

namespace Testing {
namespace {

void Line(std::ostringstream& out, const Engine::GameObject& go, const char* indent) {
  const Engine::Vector3 s = go.GetTransform()->LocalScale();
  out << indent << go.Name() << " active=" << (go.ActiveSelf() ? 1 : 0) << " scale=(" << s.x << ", " << s.y << ", "
      << s.z << ") alpha=";
  if (const auto* group = go.GetComponent<Engine::CanvasGroup>())
    out << group->Alpha();
  else
    out << "-";
  out << "\n";
}

}  // namespace

std::string DumpUiTree() {
  using Tarsk::ViewMgr;
  std::ostringstream out;
  const Engine::GameObject* root = Engine::GameObject::Find(ViewMgr::CanvasPath);
  // The scene lookup and ViewMgr's own canvas are checked separately, since one can be missing
  // without the other.
  out << ViewMgr::CanvasPath << (root ? "" : " (none)") << (ViewMgr::GoCanvas2D() ? "" : " [ViewMgr has no canvas]")
      << "\n";
  if (root)
    for (const Engine::GameObject* child : root->Children()) {
      // The name alone does not make a layer: the registered transform must be this child's. A
      // second object with a layer's name is therefore printed as a loose one, without its
      // children.
      const auto* layer = ViewMgr::MapLayer().Find(child->Name());
      if (layer && layer->Get() == child->GetTransform()) {
        out << "  layer ";
        Line(out, *child, "");
        for (const Engine::GameObject* view : child->Children()) Line(out, *view, "    ");
      } else {
        Line(out, *child, "  ");
      }
    }
  out << "MapView:";
  for (const auto& [name, list] : ViewMgr::MapView()) {
    out << " " << name << "=[";
    for (std::size_t i = 0; i < list.size(); ++i)
      out << (i ? ", " : "") << (list[i]->Go ? list[i]->Go->Name() : std::string("(no root)"))
          << (list[i]->IsValid ? "" : " invalid");
    out << "]";
  }
  out << "\nMapViewData:";
  for (const auto& [name, list] : ViewMgr::MapViewData()) out << " " << name << "=" << list.size();
  out << "\nMapLayer:";
  for (const auto& [name, layer] : ViewMgr::MapLayer()) out << " " << name << (layer ? "" : " (gone)");
  out << "\n";
  return out.str();
}

}  // namespace Testing
