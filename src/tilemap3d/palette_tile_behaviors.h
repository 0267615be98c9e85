#pragma once
// Behaviours that tie a placed tile's object to the palette asset it was painted from. Each
// expects a Tile on the same object (Tile fetches it, and fetches it again once the cached one is
// destroyed) and watches its asset: setting the asset subscribes when the behaviour holds no
// subscription or the asset differs from the one it had (a destroyed asset equals none), after
// dropping the old subscription; an absent asset leaves it unsubscribed. Awake and OnEnable
// re-apply the saved asset that way; OnDestroy disposes and forgets the subscription. When the
// asset is destroyed the behaviour hears OnCompleted and disposes its handle (keeping it, so
// setting the same asset again does not subscribe).
//
// What a placed tile does when its asset notifies is left to the game: the hooks, and
// EvaluateNeighborRules and ReRandomize, do nothing here.
#include <exception>
#include <memory>

#include "engine/game_object.h"
#include "engine/math_types.h"
#include "tilemap3d/randomizer_tile.h"
#include "tilemap3d/ruleset_tile.h"
#include "tilemap3d/tile.h"
#include "tilemap3d/tile_observers.h"

namespace Tarsk::Tilemap3D {

// The subscription and the cached tile that both behaviours share.
template <class Asset>
class PaletteTileBehavior : public Engine::Behaviour, public IObserver<Asset> {
 public:
  Tile* GetTile() const {
    if (Tile* t = tile_.Get()) return t;
    tile_ = GetComponent<Tile>();
    return tile_.Get();
  }
  // The subscription handle, null when none was made or after OnDestroy.
  const Unsubscriber<Asset>* Subscription() const { return unsubscriber_.get(); }

  void OnNext(Asset&) override {}
  void OnError(const std::exception&) override {}
  void OnCompleted() override {
    if (unsubscriber_) unsubscriber_->Dispose();
  }

 protected:
  PaletteTileBehavior() = default;
  // A copy watches nothing until it is awoken.
  PaletteTileBehavior(const PaletteTileBehavior& other) : Engine::Behaviour(other), asset_(other.asset_) {}

  void Apply(Engine::Handle<Asset> asset) {
    const bool differs = !(asset == asset_);
    asset_ = asset;
    if (unsubscriber_ && !differs) return;
    unsubscriber_.reset();  // disposes
    if (Asset* a = asset.Get()) unsubscriber_ = a->Subscribe(this);
  }
  void Awake() override { Apply(asset_); }
  void OnEnable() override { Apply(asset_); }
  void OnDestroy() override { unsubscriber_.reset(); }

  Engine::Handle<Asset> asset_;

 private:
  friend void RegisterComponentTypes();
  mutable Engine::Handle<Tile> tile_;
  std::unique_ptr<Unsubscriber<Asset>> unsubscriber_;
};

class RulesetTileBehavior : public PaletteTileBehavior<RulesetTile> {
 public:
  RulesetTileBehavior() { RegisterComponentTypes(); }
  RulesetTileBehavior(const RulesetTileBehavior& other) = default;

  Engine::Quaternion ruleRotation{0, 0, 0, 0};  // saved, hidden
  Engine::Vector3 ruleScale{1, 1, 1};           // saved, hidden

  RulesetTile* GetRulesetTile() const { return asset_.Get(); }
  void SetRulesetTile(Engine::Handle<RulesetTile> rulesetTile) { Apply(std::move(rulesetTile)); }
  Engine::Handle<Engine::GameObject> SourcePrefab() const { return source_prefab_; }
  void SetSourcePrefab(Engine::Handle<Engine::GameObject> prefab) { source_prefab_ = std::move(prefab); }

  void EvaluateNeighborRules(bool cascadeCheck) { (void)cascadeCheck; }

 private:
  friend void RegisterComponentTypes();
  Engine::Handle<Engine::GameObject> source_prefab_;
};

class RandomizerTileBehavior : public PaletteTileBehavior<RandomizerTile> {
 public:
  RandomizerTileBehavior() { RegisterComponentTypes(); }
  RandomizerTileBehavior(const RandomizerTileBehavior& other) = default;

  RandomizerTile* GetRandomizerTile() const { return asset_.Get(); }
  void SetRandomizerTile(Engine::Handle<RandomizerTile> randomizerTile) { Apply(std::move(randomizerTile)); }

  void ReRandomize() {}
};

}  // namespace Tarsk::Tilemap3D
