/*
 * Holds the untemplated half of Component. It turns the scene and the bus into shared pointers or
 * a clear exception, finds state factories, and keeps the record of callables that
 * UnListenAllEvent walks to undo the subscriptions.
 */
#include "entity/component.h"

namespace Tarsk {

std::shared_ptr<EventContext> Component::RequireBus(const char* operation) const {
  std::shared_ptr<EventContext> bus = GetEventContext();
  if (!bus) throw std::logic_error(std::string("Component.") + operation + ": the component has no EventContext");
  return bus;
}

std::shared_ptr<Scene> Component::RequireScene(const char* operation) const {
  std::shared_ptr<Scene> scene = GetScene();
  if (!scene) throw std::logic_error(std::string("Component.") + operation + ": the component has no scene");
  return scene;
}

// A missing scene throws logic_error from RequireScene; an unset lookup and a lookup that finds
// nothing both end in the runtime_error below.
std::shared_ptr<ComponentStateFactory> Component::FindStateFactory2(const std::string& state_name) const {
  std::shared_ptr<Scene> scene = RequireScene("Create");
  std::shared_ptr<ComponentStateFactory> factory =
      state_factory_lookup_ ? state_factory_lookup_(*scene, state_name) : nullptr;
  if (!factory)
    throw std::runtime_error("Component.Create: no ComponentStateFactory registered under " + state_name);
  return factory;
}

void Component::RecordCallable(const std::string& ev_name, Delegate<void(Event&)> action) {
  if (!map_event_listener_) map_event_listener_ = std::make_shared<EventCallables>();
  (*map_event_listener_)[ev_name].push_back(std::move(action));
}

void Component::UnListenAllEvent() {
  std::shared_ptr<EventContext> bus = GetEventContext();
  if (!bus) {
    if (map_event_listener_) map_event_listener_->clear();
    return;
  }
  if (map_event_listener_) {
    // The bus matches callables by identity; one recorded twice is simply removed twice.
    for (const auto& [name, callables] : *map_event_listener_)
      for (const auto& callable : callables) bus->UnListenEvent(name, callable.Identity());
    map_event_listener_->clear();
  }
  // The component's own subscriptions are not in the record, so they need this separate call.
  bus->UnListenAllEvent(*this);
}

}  // namespace Tarsk
