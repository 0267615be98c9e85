#pragma once
// Small per-frame behaviours that scenes and templates carry.
//
// - AdjustSize, every frame: its own rect width (horizontal axis, anchors kept) becomes the larger
//   rect width of targtTran1 and targtTran2 (an absent one is left out; both absent: nothing).
// - ParticleAutoDestroy / ParticleAutoInactive, every frame: once every particle system taken at
//   start (own object and active descendants) is stopped or gone, or there are none, destroys /
//   deactivates its own object.
// - DontDestroy, at start: keeps its own object across scene loads.
// - TestNotch, every frame: anchor minimum x of RectTransform = notchWidth / 1080 (y kept), then
//   every canvas is forced to update; nothing without a RectTransform.
#include <cstdint>
#include <vector>

#include "engine/game_object.h"
#include "engine/particle_system.h"

namespace Tarsk {

class AdjustSize : public Engine::Behaviour {
 public:
  Engine::Handle<Engine::RectTransform> targtTran1, targtTran2;

 protected:
  void Update() override;
};

class ParticleAutoDestroy : public Engine::Behaviour {
 public:
  std::vector<Engine::Handle<Engine::ParticleSystem>> ParticleSystems;

 protected:
  void Start() override;
  void Update() override;
  virtual void OnAllStopped();
};

class ParticleAutoInactive : public ParticleAutoDestroy {
 protected:
  void OnAllStopped() override;
};

class DontDestroy : public Engine::Behaviour {
 protected:
  void Start() override;
};

class TestNotch : public Engine::Behaviour {
 public:
  Engine::Handle<Engine::RectTransform> RectTransform;
  std::int32_t notchWidth = 100;

 protected:
  void Update() override;
};

}  // namespace Tarsk
