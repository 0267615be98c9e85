/*
 * Runs ParseRouteFile over a table of route texts and compares the entries, order included, with
 * the expected ones.
 */
#include "shell/updater/route_file.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Copies the map into a vector of pairs so that equality also covers the order of entries:
// "A|1\nB|2\nA|3" must give A=3 before B=2.
Entries Parse(std::string_view text) {
  Entries out;
  for (const auto& [k, v] : Tarsk::ParseRouteFile(text)) out.emplace_back(k, v);
  return out;
}

TEST(RouteFileTest, Variants) {
  const struct {
    const char* name;
    std::string text;
    Entries expected;
  } cases[] = {
      {"lf", "GatewayUrl|10.0.0.1\nMaintenanceEnable|0\n", {{"GatewayUrl", "10.0.0.1"}, {"MaintenanceEnable", "0"}}},
      {"crlf", "GatewayUrl|10.0.0.1\r\nMaintenanceEnable|1\r\n", {{"GatewayUrl", "10.0.0.1"}, {"MaintenanceEnable", "1"}}},
      {"blank lines", "\n\nGatewayUrl|g\n\r\n\n", {{"GatewayUrl", "g"}}},
      {"bom", "\xEF\xBB\xBFGatewayUrl|g\n", {{"GatewayUrl", "g"}}},
      {"three parts", "GatewayUrl|a|b\nK|v", {{"K", "v"}}},
      {"no bar", "GatewayUrl\nK|v", {{"K", "v"}}},
      {"later wins, first place kept", "A|1\nB|2\nA|3", {{"A", "3"}, {"B", "2"}}},
      {"no trimming", "GatewayUrl |g\n K| v ", {{"GatewayUrl ", "g"}, {" K", " v "}}},
      {"empty key and value", "|\nK|", {{"", ""}, {"K", ""}}},
      {"empty", "", {}},
      {"lone cr kept inside", "A|1\r2\n", {{"A", "1\r2"}}},
  };
  // The case name is printed on a mismatch because all rows share one test, and a failed EXPECT_EQ
  // lets the remaining rows run.
  for (const auto& c : cases) EXPECT_EQ(Parse(c.text), c.expected) << c.name;
}

}  // namespace
