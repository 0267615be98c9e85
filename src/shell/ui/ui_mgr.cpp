/*
 * Maps type names to scene components and switches their objects on and off. The constructor fills
 * a process-wide list from the client configuration, the templates in the header look entries up
 * through Find and Activate, and Dispose empties the list.
 */
#include "shell/ui/ui_mgr.h"

#include <stdexcept>

#include "engine/log.h"
#include "shell/main/client.h"
#include "shell/main/client_config.h"
#include "shell/ui/ui_launch.h"
#include "shell/ui/ui_msg_box.h"

namespace Tarsk {

namespace {
// A function-local static is built on first use, so registration does not depend on static
// initialisation order across files.
std::vector<std::pair<std::string, Engine::Handle<Engine::Component>>>& MapUi() {
  static std::vector<std::pair<std::string, Engine::Handle<Engine::Component>>> map;
  return map;
}
}  // namespace

UiMgr::UiMgr() {
  ClientConfig* config = Client::Config();
  if (!config) throw std::logic_error("UiMgr: the scene has no ClientConfig");
  Register(Engine::SimpleName<UiLaunch>(), config->UiLaunch.Get());
  Register(Engine::SimpleName<UiMsgBox>(), config->UiMsgBox.Get());
}

void UiMgr::Dispose() {
  MapUi().clear();
  Engine::Debug::Log("UiMgr.Dispose()");
}

void UiMgr::Register(std::string name, Engine::Component* component) {
  for (auto& [k, v] : MapUi()) {
    // Replacing in place keeps names unique, so a second UiMgr updates the entries instead of
    // adding duplicates.
    if (k == name) {
      v = component;
      return;
    }
  }
  MapUi().emplace_back(std::move(name), component);
}

std::size_t UiMgr::Count() { return MapUi().size(); }

Engine::Component* UiMgr::Find(std::string_view name) {
  for (auto& [k, v] : MapUi()) {
    if (k == name) return v.Get();
  }
  return nullptr;
}

Engine::Component* UiMgr::Activate(std::string_view name, bool active) {
  Engine::Component* c = Find(name);
  if (c) {
    if (Engine::GameObject* go = c->GetGameObject()) go->SetActive(active);
  }
  // The component is returned after deactivation too; null means that none is registered or that
  // it is absent.
  return c;
}

}  // namespace Tarsk
