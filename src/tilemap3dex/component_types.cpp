/*
 * Tells the engine's component registry the type names of the level-data behaviours and which of
 * their members are saved. All the work sits in the initializer of one static, so the first call
 * does it and later calls pass straight through.
 */
#include <string>
#include <vector>

#include "engine/serialization.h"
#include "tilemap3dex/fps_counter.h"
#include "tilemap3dex/scene_obj.h"
#include "tilemap3dex/tile_obj.h"
#include "tilemap3dex/tilemap4bramblo.h"
#include "tilemap3dex/tilemap_info.h"

namespace Tarsk::Tilemap3D {

void RegisterLevelDataTypes() {
  static const bool once = [] {
    // A lambda keeps this function's access to the protected lists.
    auto tile_data = [](auto builder) {
      // The builder's type is deduced, so the template keyword is needed for Field with an
      // explicit type to parse as a call.
      builder.template Field<std::string>("TileType", &TileData::TileType)
          .template Field<std::vector<TileProperty>>("Props", &TileData::props_)
          .template Field<std::vector<TileGo>>("Objs", &TileData::objs_);
    };
    tile_data(Engine::ComponentTypes::Register<TileObj>("TileObj"));
    tile_data(Engine::ComponentTypes::Register<SceneObj>("SceneObj"));
    Engine::ComponentTypes::Register<TilemapInfo>("TilemapInfo");
    Engine::ComponentTypes::Register<Tilemap4Bramblo>("Tilemap4Bramblo");
    Engine::ComponentTypes::Register<FPSCounter>("FPSCounter")
        .Field("checkInterval", &FPSCounter::checkInterval)
        .Field("currentFrameRate", &FPSCounter::currentFrameRate);
    return true;
  }();
  (void)once;
}

}  // namespace Tarsk::Tilemap3D
