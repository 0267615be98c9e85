/*
 * Makes registered services on demand and runs their lifecycle hooks. Build moves the
 * registrations into a new container and resolves the entry points; a resolve finds the
 * registration, makes its instance if there is none yet, notes it in construction_order_ and
 * injects its properties. Dispose walks that list forwards to call the hooks and backwards to
 * release the instances.
 */
#include "platform/di/container.h"

#include <exception>

#include "engine/log.h"
#include "engine/simple_name.h"

namespace Platform::DI {

// Linear scan in registration order, so when two registrations offer the same type the earlier one
// wins.
std::pair<detail::Registration*, detail::Cast> Resolver::Find(const std::type_info& type) const {
  for (const auto& reg : registrations_) {
    for (const auto& [service, cast] : reg->services) {
      if (service == std::type_index(type)) return {reg.get(), cast};
    }
  }
  return {nullptr, nullptr};
}

std::shared_ptr<void> Resolver::ResolveRaw(const std::type_info& type, bool required) {
  if (disposed_) throw ResolveError("container disposed: cannot resolve " + Engine::DemangledName(type));
  auto [reg, cast] = Find(type);
  if (!reg) {
    if (!required) return nullptr;
    throw ResolveError("nothing registered for " + Engine::DemangledName(type));
  }
  if (!reg->instance) {
    if (reg->constructing) {
      throw ResolveError("construction cycle through " + Engine::DemangledName(*reg->impl));
    }
    reg->constructing = true;
    std::shared_ptr<void> p;
    try {
      p = reg->make(*this, *reg);
    } catch (...) {
      reg->constructing = false;
      // make stores hooks that capture a raw pointer to the instance, so none may outlive a failed
      // make.
      reg->start = reg->tick = reg->dispose = nullptr;
      throw;
    }
    reg->constructing = false;
    // Stored before injection, so two services that inject each other as properties both resolve;
    // the same loop through constructors throws above.
    reg->instance = p;
    construction_order_.push_back(reg);
    if (reg->inject) reg->inject(*this, p);
  }
  return cast(reg->instance);
}

Container::~Container() { Dispose(); }

void Container::Start() {
  if (started_ || disposed_) return;
  started_ = true;
  for (auto& reg : registrations_) {
    if (reg->entry_point && reg->start) reg->start();
  }
}

void Container::Tick() {
  if (disposed_) return;
  for (auto& reg : registrations_) {
    if (reg->entry_point && reg->tick) reg->tick();
  }
}

void Container::Dispose() {
  if (disposed_) return;
  // Set before the hooks run: a hook that calls Dispose again returns at once, and one that
  // resolves gets ResolveError.
  disposed_ = true;
  for (auto* reg : construction_order_) {
    if (!reg->dispose) continue;
    try {
      reg->dispose();
    } catch (...) {
      Engine::Debug::LogException(std::current_exception());
    }
  }
  // Release in reverse order of construction: later services may hold earlier ones.
  for (auto it = construction_order_.rbegin(); it != construction_order_.rend(); ++it) {
    (*it)->start = (*it)->tick = (*it)->dispose = nullptr;
    (*it)->instance.reset();
  }
  construction_order_.clear();
}

void ContainerBuilder::CheckNotBuilt() const {
  if (built_) throw std::logic_error("ContainerBuilder: already built");
}

std::unique_ptr<Container> ContainerBuilder::Build() {
  CheckNotBuilt();
  built_ = true;
  std::unique_ptr<Container> c(new Container());
  c->registrations_ = std::move(registrations_);
  for (auto& reg : c->registrations_) {
    if (reg->entry_point) c->ResolveRaw(*reg->impl, true);  // a failure disposes c on unwind
  }
  return c;
}

}  // namespace Platform::DI
