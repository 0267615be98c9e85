/*
 * Cuts the route text line by line through views into the caller's buffer, copying only the keys
 * and values it stores.
 */
#include "shell/updater/route_file.h"

#include <string>

namespace Tarsk {

Platform::OrderedMap<std::string, std::string> ParseRouteFile(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  Platform::OrderedMap<std::string, std::string> out;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    // Without a line feed nl is npos, and substr takes the whole rest as the last line.
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    const auto bar = line.find('|');
    // A second bar drops the line: "K|a|b" has bars at 1 and 3 and is skipped, while "K|" is kept
    // with an empty value.
    if (bar == std::string_view::npos || line.find('|', bar + 1) != std::string_view::npos) continue;
    out.InsertOrAssign(std::string(line.substr(0, bar)), std::string(line.substr(bar + 1)));
  }
  return out;
}

}  // namespace Tarsk
