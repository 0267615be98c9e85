/*
 * Sorts the paintable entries of a palette from the rest. GetTiles and OnValidate both judge an
 * entry with Paintable and hand a rejected one to Drop, which shortens the saved list and logs.
 */
#include "tilemap3d/tile_palette.h"

#include "engine/game_object.h"
#include "engine/log.h"
#include "tilemap3d/tile.h"

namespace Tarsk::Tilemap3D {

IPaletteTile* TilePalette::Paintable(const Engine::Handle<Engine::Object>& entry) {
  Engine::Object* o = entry.Get();
  // An object is judged by its Tile alone; without one this is null and the asset cast is not
  // tried.
  if (auto* go = dynamic_cast<Engine::GameObject*>(o)) return go->GetComponent<Tile>();
  return dynamic_cast<IPaletteTile*>(o);
}

void TilePalette::Drop(std::size_t index) {
  tiles_.erase(tiles_.begin() + static_cast<std::ptrdiff_t>(index));
  Engine::Debug::LogWarning(WARNING_INVALID_PALETTE_TILE, this);
}

std::vector<IPaletteTile*> TilePalette::GetTiles() {
  std::vector<IPaletteTile*> out;
  for (std::size_t i = 0; i < tiles_.size();) {
    if (IPaletteTile* p = Paintable(tiles_[i])) {
      out.push_back(p);
      ++i;
    } else {
      Drop(i);  // the same index again
    }
  }
  return out;
}

void TilePalette::OnValidate() {
  while (!tiles_.empty() && !Paintable(tiles_.back())) Drop(tiles_.size() - 1);
}

}  // namespace Tarsk::Tilemap3D
