#pragma once
// The gateway route file: UTF-8 lines "key|value" separated by "\n" or "\r\n". Empty lines and
// lines that do not split on "|" into exactly two parts are ignored; keys and values are kept as
// they stand (no trimming); a later line replaces the value of an earlier key (which keeps its
// place). A leading UTF-8 byte-order mark is not part of the first key.
#include <string_view>

#include "platform/serializer/ordered_map.h"

namespace Tarsk {

Platform::OrderedMap<std::string, std::string> ParseRouteFile(std::string_view text);

}  // namespace Tarsk
