#pragma once
// The services Client drives but does not define. Their real classes (the hot-update driver, the
// sound manager) live elsewhere and are registered with the container under these interfaces
// too: builder.Register<Updater>().As<IUpdater>(), builder.Register<SoundMgr>().As<ISoundMgr>().
#include "platform/di/lifecycle.h"

namespace Tarsk {

// The hot-update driver: fired by Client's start, then ticked until it queues itself for removal.
// Dispose must be safe to call repeatedly.
class IUpdater : public Platform::ITickable, public Platform::IDisposable {
 public:
  virtual void Fire() = 0;
};

// The sound manager's per-frame update of its layers (the client tick's last step).
class ISoundMgr {
 public:
  virtual ~ISoundMgr() = default;
  virtual void Update() = 0;
};

}  // namespace Tarsk
