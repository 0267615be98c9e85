/*
 * Answers with a randomly drawn template, and trims scene tiles from the tail of the list on
 * validation. Drawing leaves the list untouched and changes only the seed.
 */
#include "tilemap3d/randomizer_tile.h"

#include "engine/log.h"
#include "engine/random.h"
#include "engine/time.h"

namespace Tarsk::Tilemap3D {

std::optional<IPaletteTile::PrefabData> RandomizerTile::GetPrefabData(const TileContext*) const {
  // Zero means not seeded yet. The seed belongs to this asset but the generator is shared, so
  // seeding here restarts the sequence for its other users too.
  if (seed_ == 0) {
    seed_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(Engine::Time::UnixMilliseconds()));
    Engine::Random::InitState(static_cast<std::uint32_t>(seed_));
  }
  PrefabData out;
  const int n = static_cast<int>(tiles.size());
  if (n >= 1) {
    // The draw indexes the list directly, so n itself must stay excluded.
    const int index = Engine::Random::Range(0, n);
    out.prefab = (*tiles[static_cast<std::size_t>(index)]).GetGameObject();
  }
  return out;
}

void RandomizerTile::ReRandomizeTilesInScene() {
  tileListHasChanged = true;
  Notify();
  tileListHasChanged = false;
}

void RandomizerTile::OnValidate() {
  while (!tiles.empty()) {
    const Tile* last = tiles.back().Get();
    const Engine::GameObject* go = last ? last->GetGameObject() : nullptr;
    if (!go || !go->IsInScene()) break;
    tiles.pop_back();
    Engine::Debug::LogWarning(WARNING_RANDOMIZER_PALETTE_TILE, this);
  }
}

}  // namespace Tarsk::Tilemap3D
