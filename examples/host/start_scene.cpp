/*
 * Assembles the start scene in code, in an order set by who needs whom. The launch view and
 * message box get their widgets first, since ClientConfig then takes pointers to both. The entry
 * comes last and is activated only when its callbacks and the content states are registered. The
 * caller gets back the launch view and the entry.
 */
#include "start_scene.h"

#include "engine/audio.h"
#include "engine/game_object.h"
#include "engine/ui_widgets.h"
#include "shell/main/client_behaviour.h"
#include "shell/main/client_config.h"
#include "shell/ui/ui_msg_box.h"
#include "shell/updater/content_states_registration.h"
#include "shell/updater/updater.h"
#include "ui/sound/sound_mgr.h"

namespace Host {

namespace {
// Returns the new component rather than its object, so the result can be assigned straight to a
// view's field.
template <class T>
T* Widget(const char* name, Engine::GameObject* parent) {
  return Engine::GameObject::Create(name, parent, Engine::GameObject::TransformKind::Rect)->AddComponent<T>();
}
}  // namespace

StartScene BuildStartScene() {
  StartScene s;
  auto* canvas = Engine::GameObject::Create("Canvas", nullptr, Engine::GameObject::TransformKind::Rect);
  auto* launch_go = Engine::GameObject::Create("UiLaunch", canvas, Engine::GameObject::TransformKind::Rect);
  s.launch = launch_go->AddComponent<Tarsk::UiLaunch>();
  s.launch->Bg = Widget<Engine::RawImage>("Bg", launch_go);
  s.launch->TextVersion = Widget<Engine::Text>("TextVersion", launch_go);
  s.launch->TextDesc = Widget<Engine::Text>("TextDesc", launch_go);
  s.launch->TextInfo = Widget<Engine::Text>("TextInfo", launch_go);
  s.launch->ImgWaiting = Widget<Engine::Image>("ImgWaiting", launch_go);
  s.launch->Progress = Widget<Engine::Slider>("Progress", launch_go);

  auto* box_go = Engine::GameObject::Create("UiMsgBox", canvas, Engine::GameObject::TransformKind::Rect);
  auto* box = box_go->AddComponent<Tarsk::UiMsgBox>();
  box->TextInfo = Widget<Engine::Text>("TextInfo", box_go);
  box->BtnOk = Widget<Engine::Button>("BtnOk", box_go);
  box->BtnCancel = Widget<Engine::Button>("BtnCancel", box_go);
  // The box starts hidden, with its text and both buttons already attached.
  box_go->SetActive(false);

  auto* cfg_go = Engine::GameObject::Create("ClientConfig");
  auto* cfg = cfg_go->AddComponent<Tarsk::ClientConfig>();
  cfg->UiLaunch = s.launch;
  cfg->UiMsgBox = box;
  cfg_go->AddComponent<Tarsk::ClientBehaviour>();

  auto* audio = Engine::GameObject::Create("AudioSource");
  for (int i = 0; i < 8; ++i) audio->AddComponent<Engine::AudioSource>();

  auto* entry_go = Engine::GameObject::Create("ClientEntry");
  // Inactive before the component is added: on an active object the entry could wake with
  // RegisterSoundMgr and RegisterUpdater still unset. Keep every registration above
  // SetActive(true).
  entry_go->SetActive(false);
  s.entry = entry_go->AddComponent<Tarsk::ClientEntry>();
  s.entry->RegisterSoundMgr = [](Platform::DI::ContainerBuilder& b) { b.Register<Tarsk::SoundMgr>().As<Tarsk::ISoundMgr>(); };
  s.entry->RegisterUpdater = [](Platform::DI::ContainerBuilder& b) { b.Register<Tarsk::Updater>().As<Tarsk::IUpdater>(); };
  Tarsk::RegisterContentStates();
  entry_go->SetActive(true);
  return s;
}

}  // namespace Host
