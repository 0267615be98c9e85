#pragma once
// The host's start scene, as the editor would have made it: the launch view and message box
// under "Canvas", ClientConfig with ClientBehaviour, the "AudioSource" pool and ClientEntry.
#include "shell/main/client_entry.h"
#include "shell/ui/ui_launch.h"

namespace Host {

struct StartScene {
  Tarsk::UiLaunch* launch = nullptr;
  Tarsk::ClientEntry* entry = nullptr;
};

// Builds the scene; the entry wakes (building the container) once everything else is in place.
StartScene BuildStartScene();

}  // namespace Host
