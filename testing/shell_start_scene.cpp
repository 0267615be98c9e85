/*
 * Builds the shell's start scene and implements the recording services. Updater calls and sound
 * updates are counted and appended to a trace, which the services can share, so their order
 * against each other can be checked. The scene is made from the views up: first the launch view
 * and message box, then the config that points to them, and the entry last, because waking it
 * builds the container.
 */
#include "testing/shell_start_scene.h"

#include "engine/audio.h"
#include "engine/log.h"
#include "shell/main/client_behaviour.h"
#include "shell/main/client_config.h"

namespace Testing {

void RecordingUpdater::Fire() {
  ++fires;
  trace_->push_back("Updater.Fire");
}
void RecordingUpdater::Tick() {
  ++ticks;
  trace_->push_back("Updater.Tick");
  // Runs after the count and the trace entry, so the callback sees this tick counted and whatever
  // it appends follows "Updater.Tick".
  if (on_tick) on_tick();
}
void RecordingUpdater::Dispose() {
  ++disposals;
  trace_->push_back("Updater.Dispose");
}

void RecordingSoundMgr::Update() {
  ++updates;
  trace_->push_back("SoundMgr.Update");
}
void RecordingSoundMgr::Dispose() { Engine::Debug::Log("SoundMgr.Dispose()"); }

namespace {
// Returns the component and not its new object, ready to be assigned to a view's field.
template <class T>
T* Widget(const std::string& name, Engine::GameObject* parent) {
  return Engine::GameObject::Create(name, parent, Engine::GameObject::TransformKind::Rect)->AddComponent<T>();
}
}  // namespace

StartScene BuildStartScene(const std::function<void(Tarsk::ClientEntry&)>& configure, bool with_entry) {
  StartScene s;
  s.canvas = Engine::GameObject::Create("Canvas", nullptr, Engine::GameObject::TransformKind::Rect);
  auto* launch_go = Engine::GameObject::Create("UiLaunch", s.canvas, Engine::GameObject::TransformKind::Rect);
  s.launch = launch_go->AddComponent<Tarsk::UiLaunch>();
  s.launch->Bg = Widget<Engine::RawImage>("Bg", launch_go);
  s.launch->TextVersion = Widget<Engine::Text>("TextVersion", launch_go);
  s.launch->TextDesc = Widget<Engine::Text>("TextDesc", launch_go);
  s.launch->TextInfo = Widget<Engine::Text>("TextInfo", launch_go);
  s.launch->ImgWaiting = Widget<Engine::Image>("ImgWaiting", launch_go);
  s.launch->Progress = Widget<Engine::Slider>("Progress", launch_go);

  auto* box_go = Engine::GameObject::Create("UiMsgBox", s.canvas, Engine::GameObject::TransformKind::Rect);
  s.msg_box = box_go->AddComponent<Tarsk::UiMsgBox>();
  s.msg_box->TextInfo = Widget<Engine::Text>("TextInfo", box_go);
  s.msg_box->BtnOk = Widget<Engine::Button>("BtnOk", box_go);
  s.msg_box->BtnCancel = Widget<Engine::Button>("BtnCancel", box_go);
  box_go->SetActive(false);

  auto* cfg_go = Engine::GameObject::Create("ClientConfig");
  auto* cfg = cfg_go->AddComponent<Tarsk::ClientConfig>();
  cfg->UiLaunch = s.launch;
  cfg->UiMsgBox = s.msg_box;
  cfg_go->AddComponent<Tarsk::ClientBehaviour>();

  auto* audio = Engine::GameObject::Create("AudioSource");
  for (int i = 0; i < 3; ++i) audio->AddComponent<Engine::AudioSource>();

  if (with_entry) {
    s.entry_object = Engine::GameObject::Create("ClientEntry");
    // Deactivated before the component is added, so that ClientEntry does not wake inside
    // AddComponent. configure must run first: registrations made after the container is built
    // would miss it.
    s.entry_object->SetActive(false);
    s.entry = s.entry_object->AddComponent<Tarsk::ClientEntry>();
    // An empty function is allowed and leaves the entry as it was created.
    if (configure) configure(*s.entry);
    s.entry_object->SetActive(true);  // wakes: the container is built here
  }
  return s;
}

}  // namespace Testing
