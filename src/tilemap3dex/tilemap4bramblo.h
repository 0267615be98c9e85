#pragma once
// Tilemap4Bramblo: labels the game's tile objects and numbers its spawn points and doors.
//
// When it starts it takes the first active TilemapInfo of the scene (LevelDataError when there is
// none) and sets its tile-object slot to this behaviour's label refresh (the slot does nothing
// once this behaviour is destroyed). Then, for every TileObj on an active object under the info's
// object, in hierarchy order, "Door"/"DoorEnd" join the doors and "PointSpawn" the spawn points,
// and the label is refreshed. Spawn points, then doors, are sorted by the grid z of the Tile on
// the object or its nearest ancestor (a stable sort: equal z keep hierarchy order, so a level
// numbers the same on every run) and numbered "0", "1", ... through SetProperty("Order", ...)
// (stored only where an "Order" entry exists), each label refreshed after its number.
//
// Labels, by TileType (values read as text; the label is the world-space rich text under "Info"):
//   "Pit"              "Lv=" OreLv "\nChest=" chest name of ChestId "\nCard=" CardId "\nAutoLv=" CardAutoLv
//   "Ore"              the value of "Lv" into the first world-space rich text (inactive included)
//                      under the object referenced as "LvInfo"
//   "Door", "DoorEnd"  "Order=" Order "\nLv=" Lv "\nChest=" chest name of ChestId
//   "PointSpawn"       the value of "Order"
// A missing "Info" or "LvInfo" (or rich text under it), or a spawn point or door without a Tile,
// raises LevelDataError and the operation stops there (the engine logs what escapes Start).
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/game_object.h"
#include "engine/object.h"
#include "tilemap3dex/tile_obj.h"
#include "tilemap3dex/tilemap_info.h"

namespace Tarsk::Tilemap3D {

class LevelDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Tilemap4Bramblo : public Engine::Behaviour {
 public:
  Tilemap4Bramblo() { RegisterLevelDataTypes(); }
  // The name shown for a chest id ("木宝箱" for 301 ... "传奇宝箱" for 309); "" for any other id.
  static std::string_view ChestName(int chest_id);
  // The same for a text: one that does not parse as an int32 counts as 0.
  static std::string_view ChestName(std::string_view chest_id);

  // Refreshes one object's label by its type (see above).
  void RefreshLabel(TileObj* tile_obj) const;
  TilemapInfo* Info() const { return tilemap_info_.Get(); }

 protected:
  void Start() override;

 private:
  Engine::Handle<TilemapInfo> tilemap_info_;
};

}  // namespace Tarsk::Tilemap3D
