/*
 * Writes label texts from level properties and hands out order numbers once at start. Start sets
 * the info's slot, refreshes labels while collecting spawn points and doors, and only then numbers
 * each group. RefreshLabel is the one path to the text, used at start, after a number is stored
 * and through the slot. A missing label throws, so one bad object ends Start before any numbering,
 * with the slot already set.
 */
#include "tilemap3dex/tilemap4bramblo.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "engine/ui_widgets.h"
#include "tilemap3d/tile.h"

namespace Tarsk::Tilemap3D {
namespace {

// Position is the chest id minus 301, so the order must not change: 305 reads index 4, "金宝箱".
constexpr std::array<std::string_view, 9> kChestNames = {"木宝箱", "铁宝箱", "铜宝箱", "银宝箱", "金宝箱",
                                                         "神秘宝箱", "皇家宝箱", "史诗宝箱", "传奇宝箱"};

// An absent value becomes empty text, so a label keeps its line with nothing after the prefix.
std::string Text(const TileObj& o, std::string_view key) { return o.GetPropertyAsString(key).value_or(""); }

Engine::RichText& InfoLabel(const TileObj& o) {
  Engine::RichText* label = o.GetObjAsRichText("Info");
  if (!label) throw LevelDataError(o.Name() + " (" + o.TileType + "): no world-space rich text under \"Info\"");
  return *label;
}

// Numbers the objects by the grid z of their tiles, equal z in the order given.
void Number(const Tilemap4Bramblo& self, const std::vector<Engine::Handle<TileObj>>& list, const char* what) {
  std::vector<std::pair<int, Engine::Handle<TileObj>>> by_z;
  for (const auto& h : list) {
    TileObj& o = *h;
    const Tile* tile = o.GetGameObject()->GetComponentInParent<Tile>();
    // Thrown while z values are still being gathered, so no object of this list has been
    // renumbered yet.
    if (!tile) throw LevelDataError(std::string(what) + " " + o.Name() + " has no Tile on it or an ancestor");
    by_z.emplace_back(tile->GridCellPosition().z, h);
  }
  std::stable_sort(by_z.begin(), by_z.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  int order = 0;
  for (auto& [z, h] : by_z) {
    TileObj& o = *h;
    // The count advances even when the object has no "Order" entry to store it, which leaves a gap
    // in the visible numbers.
    o.SetProperty("Order", std::to_string(order++));
    self.RefreshLabel(&o);
  }
}

}  // namespace

std::string_view Tilemap4Bramblo::ChestName(int chest_id) {
  if (chest_id < 301 || chest_id > 309) return {};
  return kChestNames[static_cast<std::size_t>(chest_id - 301)];
}

std::string_view Tilemap4Bramblo::ChestName(std::string_view chest_id) {
  // 0 lies outside 301..309, so text that fails to parse ends as an empty name.
  return ChestName(ParseInt32(chest_id).value_or(0));
}

void Tilemap4Bramblo::RefreshLabel(TileObj* tile_obj) const {
  if (!tile_obj) throw Engine::MissingReferenceError("TileObj");
  const TileObj& o = *tile_obj;
  const std::string& type = o.TileType;
  if (type == "Pit") {
    InfoLabel(o).SetText("Lv=" + Text(o, "OreLv") + "\nChest=" + std::string(ChestName(Text(o, "ChestId"))) +
                         "\nCard=" + Text(o, "CardId") + "\nAutoLv=" + Text(o, "CardAutoLv"));
  } else if (type == "Ore") {
    Engine::Transform* lv_info = o.GetObjAsTransform("LvInfo");
    if (!lv_info) throw LevelDataError(o.Name() + " (Ore): no \"LvInfo\" reference");
    Engine::RichText* label = nullptr;
    for (Engine::RichText* t : lv_info->GetGameObject()->GetComponentsInChildren<Engine::RichText>(true))
      if (IsWorldSpace(*t)) {
        label = t;
        break;
      }
    if (!label) throw LevelDataError(o.Name() + " (Ore): no world-space rich text under \"LvInfo\"");
    label->SetText(Text(o, "Lv"));
  } else if (type == "Door" || type == "DoorEnd") {
    InfoLabel(o).SetText("Order=" + Text(o, "Order") + "\nLv=" + Text(o, "Lv") +
                         "\nChest=" + std::string(ChestName(Text(o, "ChestId"))));
  } else if (type == "PointSpawn") {
    InfoLabel(o).SetText(Text(o, "Order"));
  }
}

void Tilemap4Bramblo::Start() {
  TilemapInfo* info = Engine::GameObject::FindObjectOfType<TilemapInfo>();
  if (!info) throw LevelDataError("Tilemap4Bramblo: no active TilemapInfo in the scene");
  tilemap_info_ = info;
  // Captures a handle rather than this, because the info may outlive the behaviour and still call
  // the slot.
  info->ActionTileObjPropValueChanged = [self = Engine::Handle<Tilemap4Bramblo>(this)](TileObj* tile_obj) {
    if (const Tilemap4Bramblo* live = self.Get()) live->RefreshLabel(tile_obj);
  };
  std::vector<Engine::Handle<TileObj>> doors, spawns;
  for (TileObj* o : info->GetGameObject()->GetComponentsInChildren<TileObj>(false)) {
    if (o->TileType == "Door" || o->TileType == "DoorEnd") doors.emplace_back(o);
    else if (o->TileType == "PointSpawn") spawns.emplace_back(o);
    RefreshLabel(o);
  }
  // Each call counts from 0. Spawn points go first, so a door without a Tile stops Start after
  // they are numbered.
  Number(*this, spawns, "Spawn point");
  Number(*this, doors, "Door");
}

}  // namespace Tarsk::Tilemap3D
