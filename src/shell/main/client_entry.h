#pragma once
// The start scene's container scope and composition root. Awake builds the container with, in
// this order: SoundMgr, TimerShaft, UiMgr, Updater (single instances) and Client (the entry
// point; built at once, which builds TimerShaft, SoundMgr and UiMgr as it injects them). Start
// calls the container's start, every Update its tick, OnDestroy its disposal.
//
// The sound manager and the hot-update driver come from other parts of the system: the scene
// (the host, or a test) plugs them in by setting RegisterSoundMgr and RegisterUpdater, e.g.
//   entry->RegisterUpdater = [](auto& b) { b.Register<Updater>().As<IUpdater>(); };
// Left empty, nothing is registered in that place.
#include <functional>
#include <memory>

#include "engine/game_object.h"
#include "platform/di/container.h"

namespace Tarsk {

class ClientEntry : public Engine::Behaviour {
 public:
  using Registration = std::function<void(Platform::DI::ContainerBuilder&)>;

  Registration RegisterSoundMgr;
  Registration RegisterUpdater;

  ClientEntry() = default;
  ClientEntry(const ClientEntry& other);  // a copy starts without a container
  ~ClientEntry() override;

  // The composition step (the order above).
  void Configure(Platform::DI::ContainerBuilder& builder) const;
  // The built container; null before Awake and after OnDestroy.
  Platform::DI::Container* GetContainer() const { return container_.get(); }

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  std::unique_ptr<Platform::DI::Container> container_;
};

}  // namespace Tarsk
