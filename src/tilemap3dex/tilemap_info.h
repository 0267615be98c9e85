#pragma once
// TilemapInfo: one per level, relays property changes. The logic calls the On... operations after
// it changes an object's properties; each calls its slot when one is set. The slots are not
// saved: a copy of the behaviour starts without them. A slot may replace itself or destroy the
// info while it runs (the call runs on a copy of the slot).
#include <functional>

#include "engine/game_object.h"
#include "tilemap3dex/scene_obj.h"
#include "tilemap3dex/tile_obj.h"

namespace Tarsk::Tilemap3D {

class TilemapInfo : public Engine::Behaviour {
 public:
  std::function<void(TileObj*)> ActionTileObjPropValueChanged;
  std::function<void(SceneObj*)> ActionSceneObjPropValueChanged;

  TilemapInfo() { RegisterLevelDataTypes(); }
  TilemapInfo(const TilemapInfo& other) : Engine::Behaviour(other) {}

  void OnTileObjPropValueChanged(TileObj* tile_obj) const { Call(ActionTileObjPropValueChanged, tile_obj); }
  void OnSceneObjPropValueChanged(SceneObj* scene_obj) const { Call(ActionSceneObjPropValueChanged, scene_obj); }

 private:
  template <class T>
  static void Call(const std::function<void(T*)>& slot, T* obj) {
    if (!slot) return;
    const auto run = slot;
    run(obj);
  }
};

}  // namespace Tarsk::Tilemap3D
