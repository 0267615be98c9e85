#pragma once
// SceneObj: level data on any other level object (see tile_data.h); its properties are public.
#include <vector>

#include "tilemap3dex/tile_data.h"

namespace Tarsk::Tilemap3D {

class SceneObj : public TileData {
 public:
  std::vector<TileProperty>& Props() { return props_; }
  using TileData::Props;
};

}  // namespace Tarsk::Tilemap3D
