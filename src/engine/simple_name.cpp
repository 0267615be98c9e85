/*
 * Turns a type_info into a short readable name: demangle, cut to the last segment, then cache
 * under a mutex.
 */
#include "engine/simple_name.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace Engine {

std::string DemangledName(const std::type_info& type) {
  int status = 0;
  // The demangler allocates with malloc, hence std::free as the deleter.
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                             std::free);
  return (status == 0 && out) ? std::string(out.get()) : std::string(type.name());
}

std::string CutToSimpleName(const std::string& name) {
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    // Only a "::" at depth 0 moves start: "A::Box<B::C>" gives start 3, hence "Box<B::C>".
    if (c == '<' || c == '(') ++depth;
    else if (c == '>' || c == ')') --depth;
    else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
      start = i + 2;
      ++i;
    }
  }
  return name.substr(start);
}

const std::string& SimpleName(const std::type_info& type) {
  static std::mutex mutex;
  // Never deleted, so returned references stay valid even during static destruction.
  static auto* cache = new std::map<std::type_index, std::unique_ptr<std::string>>;
  std::lock_guard lock(mutex);
  auto& slot = (*cache)[std::type_index(type)];
  if (!slot) slot = std::make_unique<std::string>(CutToSimpleName(DemangledName(type)));
  return *slot;
}

}  // namespace Engine
