/*
 * Adds, subtracts, compares and prints integer triples by value, one component at a time; a
 * default one is (0, 0, 0).
 */
#pragma once
// An integer 3-vector (grid cells and offsets).
#include <cstdint>
#include <string>

namespace Engine {

struct Vector3Int {
  std::int32_t x = 0, y = 0, z = 0;

  // A component sum outside the int32 range is signed overflow, so callers keep coordinates well
  // within it.
  friend Vector3Int operator+(Vector3Int a, Vector3Int b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vector3Int operator-(Vector3Int a, Vector3Int b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend bool operator==(Vector3Int a, Vector3Int b) = default;
  // "(x, y, z)"
  std::string ToString() const {
    std::string out = "(";
    out += std::to_string(x);
    out += ", ";
    out += std::to_string(y);
    out += ", ";
    out += std::to_string(z);
    out += ')';
    return out;
  }
};

}  // namespace Engine
