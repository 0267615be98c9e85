#pragma once
// Test support for the shell: the start scene as the editor would make it (ClientConfig with the
// launch view and the message box, ClientBehaviour, "AudioSource", ClientEntry last), and
// recording stand-ins for the services that plug into Client.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/ui_widgets.h"
#include "shell/main/client_entry.h"
#include "shell/main/client_services.h"
#include "shell/ui/ui_launch.h"
#include "shell/ui/ui_msg_box.h"

namespace Testing {

// A shared trace the stand-ins (and tests) append to.
using Trace = std::shared_ptr<std::vector<std::string>>;

class RecordingUpdater : public Tarsk::IUpdater {
 public:
  explicit RecordingUpdater(Trace trace) : trace_(std::move(trace)) {}
  void Fire() override;
  void Tick() override;
  void Dispose() override;
  int fires = 0, ticks = 0, disposals = 0;
  std::function<void()> on_tick;  // runs inside Tick

 private:
  Trace trace_;
};

class RecordingSoundMgr : public Tarsk::ISoundMgr {
 public:
  explicit RecordingSoundMgr(Trace trace) : trace_(std::move(trace)) {}
  void Update() override;
  void Dispose();  // logs "SoundMgr.Dispose()" as the real one does
  int updates = 0;

 private:
  Trace trace_;
};

struct StartScene {
  Engine::GameObject* canvas = nullptr;
  Tarsk::UiLaunch* launch = nullptr;
  Tarsk::UiMsgBox* msg_box = nullptr;
  Engine::GameObject* entry_object = nullptr;
  Tarsk::ClientEntry* entry = nullptr;
};

// Builds the scene. `configure` sets the entry's registrations before it wakes (it wakes at
// once, building the container). With with_entry false no ClientEntry is made.
StartScene BuildStartScene(const std::function<void(Tarsk::ClientEntry&)>& configure, bool with_entry = true);

}  // namespace Testing
