/*
 * Looks objects up by key in a map rebuilt after loading; emplace keeps a key's first entry.
 */
#include "ui/gui_ext/reference_collector.h"

namespace Tarsk {

Engine::Object* ReferenceCollector::GetObject(std::string_view key) const {
  auto it = dict.find(key);
  return it == dict.end() ? nullptr : it->second.Get();
}

void ReferenceCollector::OnAfterDeserialize() {
  dict.clear();
  for (const ReferenceCollectorData& d : data) dict.emplace(d.key, d.gameObject);
}

}  // namespace Tarsk
