/*
 * Prints a launch view as lines of text by comparing what it shows now with what was last printed.
 * LateUpdate does the comparing; the progress value is compared as rendered by ProgressBar, so a
 * change too small to alter the rounded text prints nothing.
 */
#include "terminal_launch_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "engine/ui_widgets.h"

namespace Host {

std::string TerminalLaunchView::ProgressBar(float value, int width) {
  if (!(value >= 0)) value = 0;  // NaN too
  value = std::min(value, 1.0f);
  // At width 20, 0.33 gives 6.6, rounded to 7 '#' and 13 dots, then " 33%". The clamp above keeps
  // filled within width, so the dot count can't go negative.
  int filled = static_cast<int>(std::lround(value * static_cast<float>(width)));
  char pct[8];
  std::snprintf(pct, sizeof pct, "%3d%%", static_cast<int>(std::lround(value * 100)));
  return "[" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(width - filled), '.') + "] " + pct;
}

void TerminalLaunchView::LateUpdate() {
  Tarsk::UiLaunch* view = View.Get();
  std::ostream& out = Out ? *Out : std::cout;
  if (!view) return;
  auto show = [&](std::optional<std::string>& last, const std::string& now, const char* label) {
    if (last != now && (last || !now.empty())) {  // nothing printed for a text never set
      last = now;
      out << "[launch] " << label << now << '\n';
    }
  };
  bool visible = view->GetGameObject()->ActiveInHierarchy();
  // visible_ starts unset, so the first call prints a line either way.
  if (visible_ != visible) {
    visible_ = visible;
    out << "[launch] " << (visible ? "shown" : "hidden") << '\n';
  }
  if (!visible) return;
  if (auto* t = view->TextVersion.Get()) show(version_, t->GetText(), "");
  if (auto* t = view->TextDesc.Get(); t && t->GetGameObject()->ActiveInHierarchy()) show(desc_, t->GetText(), "");
  if (auto* p = view->Progress.Get(); p && p->GetGameObject()->ActiveInHierarchy()) {
    show(bar_, ProgressBar(p->NormalizedValue()), "");
  }
  out.flush();
}

}  // namespace Host
