/*
 * Draws one layer in two passes: the first collects a mark per (z, x) and widens the bounds, the
 * second walks the bounds and prints a dot wherever no mark was collected. Extra cells widen the
 * bounds without leaving a mark.
 */
#include "testing/tilemap_ascii.h"

#include <algorithm>
#include <climits>
#include <map>
#include <utility>

namespace Testing {

std::string TilemapAscii(const Tarsk::Tilemap3D::Tilemap& map, int y, const std::vector<Engine::Vector3Int>& also_show) {
  std::map<std::pair<int, int>, char> marks;  // (z, x) -> mark
  int x0 = INT_MAX, x1 = INT_MIN, z0 = INT_MAX, z1 = INT_MIN;
  auto widen = [&](int x, int z) {
    x0 = std::min(x0, x), x1 = std::max(x1, x), z0 = std::min(z0, z), z1 = std::max(z1, z);
  };
  for (const auto& [key, tile] : map) {
    const Engine::Vector3Int c = key.cellPosition;
    if (c.y != y) continue;
    widen(c.x, c.z);
    char& m = marks[{c.z, c.x}];
    // Several keys can share a cell, so '#' replaces 'x' but never the reverse; the result does
    // not depend on the map's order.
    if (tile.Get()) m = '#';
    else if (m != '#') m = 'x';
  }
  for (const auto& c : also_show)
    if (c.y == y) widen(c.x, c.z);
  std::string out = "y=" + std::to_string(y);
  // Untouched bounds are still INT_MAX and INT_MIN.
  if (x0 > x1) return out + " (empty)\n";
  out += " x=" + std::to_string(x0) + ".." + std::to_string(x1) + "\n";
  // Subtracting as int could overflow for far-apart cells.
  if (static_cast<long long>(x1) - x0 > 200 || static_cast<long long>(z1) - z0 > 200)
    return out + "(too wide to draw)\n";
  for (int z = z1; z >= z0; --z) {
    std::string label = std::to_string(z);
    out += "z=" + std::string(label.size() < 4 ? 4 - label.size() : 0, ' ') + label + " |";
    for (int x = x0; x <= x1; ++x) {
      auto it = marks.find({z, x});
      out += ' ';
      out += it == marks.end() ? '.' : it->second;
    }
    out += '\n';
  }
  return out;
}

}  // namespace Testing
