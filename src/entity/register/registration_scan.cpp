/*
 * Walks the modules and resolves the interface ids of each class it keeps by searching the whole
 * list again, so an interface may sit in a later module than the class.
 */
#include "entity/register/registration_scan.h"

#include "entity/register/declarations.h"

namespace Tarsk {

std::vector<RegisteredClass> ScanRegistrations(const std::vector<const Platform::ModuleRecord*>& modules) {
  auto find_type = [&](const std::string& type_id) -> const Platform::TypeRecord* {
    for (const auto* m : modules)
      if (const auto* t = m ? m->FindTypeById(type_id) : nullptr) return t;
    return nullptr;
  };
  std::vector<RegisteredClass> out;
  for (const auto* m : modules) {
    if (!m) continue;
    for (const Platform::TypeRecord& t : m->Types()) {
      if (t.IsInterface() || t.HasAttribute<RegisterSkipAttribute>()) continue;
      RegisteredClass c{m, &t, {}};
      // An id that no given module knows is left out, so Interfaces can be shorter than the
      // declared list.
      for (const auto& link : t.Interfaces())
        if (const auto* i = find_type(link.TypeId)) c.Interfaces.push_back(i);
      out.push_back(std::move(c));
    }
  }
  return out;
}

}  // namespace Tarsk
