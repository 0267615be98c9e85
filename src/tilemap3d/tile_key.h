#pragma once
// TileKey: where a tile is stored in a map, a cell and a layer. Two keys are equal when their
// cells are equal and their layers are the same object or both absent (a destroyed layer is
// absent). The hash reads the cell only, so it agrees with that equality even when a layer is
// destroyed while its keys are stored.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <boost/describe.hpp>

#include "engine/object.h"
#include "engine/vector3_int.h"
#include "tilemap3d/tile_layer.h"

namespace Tarsk::Tilemap3D {

class Tile;

struct TileKey {
  static constexpr bool kSerializable = true;

  Engine::Vector3Int cellPosition;
  Engine::Handle<TileLayer> tileLayer;

  TileKey() = default;
  TileKey(Engine::Vector3Int cell, Engine::Handle<TileLayer> layer) : cellPosition(cell), tileLayer(std::move(layer)) {}
  // The tile's recorded cell and layer.
  explicit TileKey(const Tile& tile);

  friend bool operator==(const TileKey& a, const TileKey& b) {
    return a.cellPosition == b.cellPosition && a.tileLayer == b.tileLayer;
  }
  // "((x, y, z), layer name)"
  std::string ToString() const;
};
BOOST_DESCRIBE_STRUCT(TileKey, (), (cellPosition, tileLayer))

struct TileKeyHash {
  std::size_t operator()(const TileKey& k) const noexcept {
    const auto x = static_cast<std::uint32_t>(k.cellPosition.x), y = static_cast<std::uint32_t>(k.cellPosition.y),
               z = static_cast<std::uint32_t>(k.cellPosition.z);
    std::uint64_t h = (static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull) ^
                      (static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full) ^
                      (static_cast<std::uint64_t>(z) * 0x165667B19E3779F9ull);
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

}  // namespace Tarsk::Tilemap3D
