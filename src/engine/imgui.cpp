/*
 * Keeps one process-wide record: the labels drawn so far and the current tint. BeginGuiFrame
 * empties the record and whitens the tint, while BeginGuiCall resets the tint alone, so labels
 * from earlier calls in the same frame stay recorded.
 */
#include "engine/imgui.h"

#include <ostream>

#include "engine/scene_internal.h"

namespace Engine {
namespace {
struct GuiState {
  Color color;
  std::vector<Gui::LabelCall> labels;
};
GuiState& G() {
  static GuiState g;
  return g;
}
}  // namespace

void Gui::Label(Rect position, std::string_view text) { Label(position, text, GuiStyle{}); }

void Gui::Label(Rect position, std::string_view text, const GuiStyle& style) {
  // The tint is stored by value here, so a later SetColor leaves labels already recorded
  // unchanged.
  G().labels.push_back({position, std::string(text), G().color, style.fontSize});
}

Color Gui::GetColor() { return G().color; }
void Gui::SetColor(Color color) { G().color = color; }
const std::vector<Gui::LabelCall>& Gui::Labels() { return G().labels; }

void PrintTo(const Gui::LabelCall& call, std::ostream* os) {
  const Rect& r = call.position;
  const Color& c = call.color;
  *os << "Label(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << " \"" << call.text
      << "\" rgba(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ") size " << call.font_size << ")";
}

namespace detail {
void BeginGuiFrame() {
  G().labels.clear();
  G().color = Color{};
}
void BeginGuiCall() { G().color = Color{}; }
void ResetGui() { G() = GuiState{}; }
}  // namespace detail

}  // namespace Engine
