#pragma once
// Text substitution for addresses and message templates ("{0}" placeholders and the like).
#include <string>
#include <string_view>

namespace Tarsk {

// Every occurrence of from replaced by to, left to right; replaced text is not searched again.
// An empty from leaves the text as it is.
inline std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace Tarsk
