#pragma once
// An integer 3-vector (grid cells and offsets).
#include <cstdint>
#include <string>

namespace Engine {

struct Vector3Int {
  std::int32_t x = 0, y = 0, z = 0;

  friend Vector3Int operator+(Vector3Int a, Vector3Int b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vector3Int operator-(Vector3Int a, Vector3Int b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend bool operator==(Vector3Int a, Vector3Int b) = default;
  // "(x, y, z)"
  std::string ToString() const {
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) + ")";
  }
};

}  // namespace Engine
