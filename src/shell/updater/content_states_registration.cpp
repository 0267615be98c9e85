/*
 * Connects the Updater's named content states to the running client. RegisterContentStates stores
 * a factory under each state name; when the Updater runs one, HostOf wraps that Updater in a
 * ClientUpdateContentHost, which the new state then holds. The host works through the closures of
 * an UpdaterLink. For the client's own Updater these look it up afresh on each call, so a state
 * that outlives it gets empty answers instead of a dead object.
 */
#include "shell/updater/content_states_registration.h"

#include <memory>

#include "shell/main/client.h"
#include "shell/ui/ui_launch.h"
#include "shell/updater/client_update_content_host.h"
#include "shell/updater/update_content_states.h"
#include "shell/updater/updater.h"

namespace Tarsk {

namespace {

// The Updater as the content states reach it. The client's own Updater is held weakly (a late
// request after the container is gone finds nothing); one built outside a client is used as is.
std::shared_ptr<IUpdateContentHost> HostOf(Updater& updater) {
  std::weak_ptr<IUpdater> owned;
  if (auto current = Client::Updater(); current.get() == &updater) owned = current;
  // Exactly one of owned and raw is set: raw stays null for the client's own Updater, and get then
  // goes through the weak pointer. With raw set nothing tracks the lifetime, so that Updater must
  // outlive the host.
  Updater* raw = owned.expired() ? &updater : nullptr;
  auto get = [owned, raw]() -> Updater* {
    if (raw) return raw;
    return dynamic_cast<Updater*>(owned.lock().get());
  };
  UpdaterLink link;
  link.GetUpdaterMode = [get] {
    Updater* u = get();
    return u ? u->UpdaterMode : UpdaterMode::None;
  };
  link.TryGetCfgCenter = [get](const std::string& key) -> std::optional<std::string> {
    Updater* u = get();
    std::optional<std::string> value;
    if (!u || !u->TryGetCfgCenter(key, value)) return std::nullopt;
    return value;
  };
  link.GetRemoteBundleVersion = [get](const std::string& content, const std::string& current) {
    Updater* u = get();
    return u ? u->GetRemoteBundleVersion(content, current) : std::string();
  };
  link.DownloadSizeToStr = [](std::int64_t size) { return Updater::DownloadSizeToStr(size); };
  // owned is empty for an Updater built outside a client, so removal does nothing there.
  link.RemoveUpdater = [owned] {
    if (auto u = owned.lock()) Client::RemoveTickableAndDispose(u);
  };
  return std::make_shared<ClientUpdateContentHost>(std::move(link), updater.UiLaunch);
}

}  // namespace

void RegisterContentStates() {
  Updater::SetContentState("UpdateBundle", [](Updater& u) { return std::make_shared<UpdateState4UpdateBundle>(HostOf(u)); });
  Updater::SetContentState("UpdateData", [](Updater& u) { return std::make_shared<UpdateState5UpdateData>(HostOf(u)); });
  Updater::SetContentState("UpdateCfg", [](Updater& u) { return std::make_shared<UpdateState6UpdateCfg>(HostOf(u)); });
  Updater::SetContentState("LoadDll", [](Updater& u) { return std::make_shared<UpdateState7LoadDll>(HostOf(u)); });
}

}  // namespace Tarsk
