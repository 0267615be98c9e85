// libFuzzer target: template documents holding tile maps and level data (the map's saved
// dictionary entries, tiles, layers, tile objects and their properties by reference), read,
// instantiated and destroyed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "testing/template_fuzz.h"
#include "tilemap3d/tile.h"
#include "tilemap3dex/tile_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Tarsk::Tilemap3D::RegisterComponentTypes();
  Tarsk::Tilemap3D::RegisterLevelDataTypes();
  Testing::FuzzTemplateText(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
