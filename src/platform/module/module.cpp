/*
 * Gives checked access to a module's record and keeps the process-wide list of linked modules. One
 * mutex guards the list, and lookups return copies of the handles, so a result stays usable after
 * Clear.
 */
#include "platform/module/module.h"

#include <mutex>

namespace Platform {

Module::Module(std::shared_ptr<const ModuleRecord> record) : record_(std::move(record)) {}

const ModuleRecord& Module::Record() const {
  if (!record_) throw std::logic_error("module is absent");
  return *record_;
}

namespace {
struct Registry {
  std::mutex mutex;
  std::vector<Module> modules;
};
Registry& TheRegistry() {
  static Registry r;
  return r;
}
}  // namespace

void LinkedModules::Add(Module module) {
  // Refused here because Find reads the name of the entries it passes, which throws for an absent
  // module.
  if (!module) throw std::invalid_argument("LinkedModules::Add: absent module");
  auto& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.modules.push_back(std::move(module));
}

Module LinkedModules::Find(std::string_view name) {
  auto& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  for (const auto& m : r.modules)
    if (m.Name() == name) return m;
  return {};
}

std::vector<Module> LinkedModules::All() {
  auto& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  // The copy is made before the lock is released.
  return r.modules;
}

void LinkedModules::Clear() {
  auto& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.modules.clear();
}

}  // namespace Platform
