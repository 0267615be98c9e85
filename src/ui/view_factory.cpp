/*
 * Strips "View" from a name by copying the stretches between matches: "ViewShopView" has matches
 * at 0 and 8, which leaves "Shop".
 */
#include "ui/view_factory.h"

namespace Tarsk {

std::string RemoveViewWord(std::string_view text) {
  constexpr std::string_view word = "View";
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, from)) {
    out.append(text.substr(from, at - from));
    from = at + word.size();
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace Tarsk
