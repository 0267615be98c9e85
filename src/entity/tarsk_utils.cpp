/*
 * Resolves component classes to names and builds components from their type descriptors. A name is
 * looked up in the cache first, and otherwise derived from the class's direct state base and that
 * state's attribute. Classes without such a direct base leave before the cache is written.
 */
#include "entity/tarsk_utils.h"

#include <cxxabi.h>

#include <stdexcept>

namespace Tarsk {

namespace {

Platform::OrderedMap<std::type_index, std::string>& Cache() {
  static Platform::OrderedMap<std::type_index, std::string> cache;
  return cache;
}

}  // namespace

// The pointer is set when the descriptor is built, and stays null for classes that cannot be made
// without arguments.
std::shared_ptr<Component> ComponentType::Construct() const {
  if (!construct_)
    throw std::logic_error("ComponentType.Construct: " + Engine::SimpleName(*type_) +
                           " has no constructor without arguments or is abstract");
  return construct_();
}

bool TarskUtils::IsDirectBase(const std::type_info& derived, const std::type_info& base) {
  // The run-time type information of the C++ ABI lists each class's direct bases.
  if (auto* single = dynamic_cast<const abi::__si_class_type_info*>(&derived)) return *single->__base_type == base;
  // Classes with several bases, or a virtual or non-public one, use this layout. A class without
  // bases matches neither cast and gives false.
  if (auto* multiple = dynamic_cast<const abi::__vmi_class_type_info*>(&derived)) {
    for (unsigned i = 0; i < multiple->__base_count; ++i)
      if (*multiple->__base_info[i].__base_type == base) return true;
  }
  return false;
}

std::string TarskUtils::GetComponentName(const ComponentType& type) {
  auto& cache = Cache();
  std::type_index key(type.Type());
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  const std::string& simple = Engine::SimpleName(type.Type());
  // Only the type argument of the direct base counts.
  if (!type.state_base_ || !IsDirectBase(type.Type(), *type.state_base_)) return simple;
  // state_attribute_ is set together with state_base_, so the check above also guards this call.
  // An absent or empty name falls back to the simple one.
  std::optional<ComponentAttribute> attribute = type.state_attribute_();
  std::string name = attribute && attribute->ComponentName && !attribute->ComponentName->empty()
                         ? *attribute->ComponentName
                         : simple;
  cache.InsertOrAssign(key, name);
  return name;
}

const Platform::OrderedMap<std::type_index, std::string>& TarskUtils::DicComponentName() { return Cache(); }

void TarskUtils::ClearDicComponentName() { Cache().clear(); }

}  // namespace Tarsk
