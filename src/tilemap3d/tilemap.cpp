/*
 * Keeps two records of a placement in step: the map's dictionary entry and the tile's own map,
 * layer and cell. SetTile writes both, Remove frees the key and clears the tile's map, and a tile
 * being destroyed reports back through ForgetDestroyed. The rest converts between cells and world
 * positions and gathers the neighbours of a cell.
 */
#include "tilemap3d/tilemap.h"

#include <cmath>

#include "common/math/qv_math_rounding.h"
#include "tilemap3d/tile_context.h"

namespace Tarsk::Tilemap3D {

using Engine::Handle;
using Engine::Vector3;
using Engine::Vector3Int;

TileKey::TileKey(const Tile& tile) : cellPosition(tile.grid_cell_position_), tileLayer(tile.layer_) {}

std::string TileKey::ToString() const {
  const TileLayer* layer = tileLayer.Get();
  const Engine::GameObject* go = layer ? layer->GetGameObject() : nullptr;
  std::string out = "(";
  out += cellPosition.ToString();
  out += ", ";
  // Without a live layer the name is left out: cell (1, 2, 3) gives "((1, 2, 3), )".
  if (go) out += go->Name();
  out += ')';
  return out;
}

void TileDictionary::Add(Tile& tile) {
  const TileKey key(tile);
  if (ContainsKey(key)) {
    Set(key, &tile);
  } else {
    Base::Add(key, &tile);
  }
}

bool TileDictionary::Remove(const Tile& tile) { return Base::Remove(TileKey(tile)); }

bool TileDictionary::TryGetValue(const TileKey& key, Handle<Tile>& out) const {
  const Handle<Tile>* stored = Find(key);
  if (!stored) return false;
  // out is written even when the stored tile is destroyed and the answer is false; without the key
  // it is untouched.
  out = *stored;
  return stored->Get() != nullptr;
}

Tile* TileDictionary::GetLive(const TileKey& key) const {
  const Handle<Tile>* stored = Find(key);
  return stored ? stored->Get() : nullptr;
}

bool Tilemap::TryAddTile(const TileKey& tileKey, Tile& tile) {
  if (tiles_.ContainsKey(tileKey)) return false;
  tiles_.Add(tileKey, &tile);
  tile.tilemap_ = this;
  return true;
}

void Tilemap::SetTile(const TileKey& tileKey, Tile& tile) {
  if (tiles_.GetLive(tileKey) != &tile) {
    // The key can hold another live tile or a destroyed one; Remove clears both cases, so Add
    // finds the key free.
    if (tiles_.ContainsKey(tileKey)) Remove(tileKey, true);
    tiles_.Add(tileKey, &tile);
  }
  tile.tilemap_ = this;
  tile.layer_ = tileKey.tileLayer;
  tile.grid_cell_position_ = tileKey.cellPosition;
}

bool Tilemap::Remove(const TileKey& tileKey, bool destroy) {
  if (Tile* t = tiles_.GetLive(tileKey)) {
    // Cleared before Destroy, so the tile's later OnDestroy finds no map and leaves the key, by
    // then perhaps another tile's, alone.
    t->tilemap_.Reset();
    if (destroy) Engine::Destroy(t->GetGameObject());
  }
  return tiles_.Remove(tileKey);
}

void Tilemap::ForgetDestroyed(const TileKey& key, const Tile& tile) {
  const Handle<Tile>* stored = tiles_.Find(key);
  if (!stored) return;
  const Tile* held = stored->Get();
  if (held == nullptr || held == &tile) tiles_.Remove(key);
}

Vector3 Tilemap::ConvertToVector3Position(Vector3Int cell) const {
  const Engine::Transform* tr = GetTransform();
  const Vector3 s = tr->LossyScale();
  // With size 2, gap 0.5, scale 3 and cell 4 an axis gives (2.5 * 3) * 4 = 30.
  const Vector3 local{((cell_size_.x + cell_gap_.x) * s.x) * static_cast<float>(cell.x),
                      ((cell_size_.y + cell_gap_.y) * s.y) * static_cast<float>(cell.y),
                      ((cell_size_.z + cell_gap_.z) * s.z) * static_cast<float>(cell.z)};
  return tr->Position() + tr->Rotation() * local;
}

namespace {
std::int32_t NearestCell(float q, float pitch) {
  if (pitch == 0.0f) return 0;
  const float quotient = q / pitch;
  return QvMath::ConvertToInt32(std::nearbyint(static_cast<double>(quotient)));
}
}  // namespace

Vector3Int Tilemap::GetNearestGridCellPosition(Vector3 worldPosition) const {
  // The inverse transform already takes out the object's scale, so the pitch here is the bare size
  // plus gap.
  const Vector3 q = GetTransform()->InverseTransformPoint(worldPosition);
  return {NearestCell(q.x, cell_size_.x + cell_gap_.x), NearestCell(q.y, cell_size_.y + cell_gap_.y),
          NearestCell(q.z, cell_size_.z + cell_gap_.z)};
}

void Tile::AddToTilemap(Tilemap& tilemap, Vector3Int gridCellPosition, TileLayer* tileLayer) {
  // Must come before SetTile: the old key is built from the recorded cell and layer, which SetTile
  // overwrites.
  if (Tilemap* old = tilemap_.Get()) old->Remove(TileKey(*this), false);
  tilemap.SetTile(gridCellPosition, tileLayer, *this);
  tilemap_ = &tilemap;
  layer_ = tileLayer;
  grid_cell_position_ = gridCellPosition;
}

void Tile::GetNeighborTiles(const Tilemap& tilemap, TileLayer* tileLayer, Vector3Int cell, std::array<Tile*, 27>& out) {
  // The 26 lookups in two passes: hashes and prefetches first, so their cache misses overlap.
  const TileDictionary& tiles = tilemap.tiles_;
  std::array<std::uint32_t, 27> hashes;
  TileKey key(cell, tileLayer);
  for (int s = 0; s < 27; ++s) {
    if (s == 13) continue;
    // Slot 22 gives x = 22 % 3 - 1 = 0, y = 22 / 9 - 1 = 1 and z = 1 - (22 % 9) / 3 = 0: the cell
    // above.
    key.cellPosition = cell + Vector3Int{s % 3 - 1, s / 9 - 1, 1 - (s % 9) / 3};
    hashes[static_cast<std::size_t>(s)] = TileDictionary::HashOf(key);
    tiles.Prefetch(hashes[static_cast<std::size_t>(s)]);
  }
  out[13] = nullptr;
  for (int s = 0; s < 27; ++s) {
    if (s == 13) continue;
    // Must rebuild the same cell as the first pass, since the stored hash belongs to that key.
    key.cellPosition = cell + Vector3Int{s % 3 - 1, s / 9 - 1, 1 - (s % 9) / 3};
    const Handle<Tile>* stored = tiles.FindHashed(key, hashes[static_cast<std::size_t>(s)]);
    out[static_cast<std::size_t>(s)] = stored ? stored->Get() : nullptr;
  }
}

std::vector<Handle<Tile>> Tile::GetNeighborTiles(const Tilemap& tilemap, TileLayer* tileLayer, Vector3Int cell) {
  std::array<Tile*, 27> raw;
  GetNeighborTiles(tilemap, tileLayer, cell, raw);
  return std::vector<Handle<Tile>>(raw.begin(), raw.end());
}

Tilemap* Tile::GetTilemap() const { return tilemap_.Get(); }
void Tile::SetTilemap(Tilemap* map) { tilemap_ = map; }

std::optional<IPaletteTile::PrefabData> Tile::GetPrefabData(const TileContext*) const {
  PrefabData out;
  out.prefab = GetGameObject();
  return out;
}

std::string Tile::ToString() const {
  const Engine::GameObject* go = GetGameObject();
  std::string out = go ? go->Name() : std::string();
  out += " (Tile)";
  return out;
}

void Tile::OnDestroy() {
  if (Tilemap* map = tilemap_.Get()) map->ForgetDestroyed(TileKey(*this), *this);
}

}  // namespace Tarsk::Tilemap3D
