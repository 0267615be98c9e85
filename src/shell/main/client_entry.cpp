/*
 * Ties the container's life to the component's: built in Awake, driven by Start and Update,
 * disposed and dropped in OnDestroy.
 */
#include "shell/main/client_entry.h"

#include "common/timer/timer_shaft.h"
#include "shell/main/client.h"
#include "shell/ui/ui_mgr.h"

namespace Tarsk {

// Leaves container_ null because a unique_ptr cannot be copied; the copy builds its own in Awake.
ClientEntry::ClientEntry(const ClientEntry& other)
    : Engine::Behaviour(other), RegisterSoundMgr(other.RegisterSoundMgr), RegisterUpdater(other.RegisterUpdater) {}

ClientEntry::~ClientEntry() = default;

void ClientEntry::Configure(Platform::DI::ContainerBuilder& builder) const {
  if (RegisterSoundMgr) RegisterSoundMgr(builder);
  builder.Register<TimerShaft>();
  builder.Register<UiMgr>();
  if (RegisterUpdater) RegisterUpdater(builder);
  builder.RegisterEntryPoint<Client>();
}

void ClientEntry::Awake() {
  Platform::DI::ContainerBuilder builder;
  Configure(builder);
  container_ = builder.Build();
}

void ClientEntry::Start() {
  if (container_) container_->Start();
}

void ClientEntry::Update() {
  if (container_) container_->Tick();
}

void ClientEntry::OnDestroy() {
  // Disposal comes before the reset, so GetContainer still answers while services are being
  // disposed.
  if (container_) container_->Dispose();
  container_.reset();
}

}  // namespace Tarsk
