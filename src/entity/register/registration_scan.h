#pragma once
// What the client facade's registration scan walks: every class of the given modules, in module
// then declaration order, with the records of the interfaces it implements. Classes carrying
// RegisterSkipAttribute are passed over entirely; interfaces are not listed themselves.
#include <vector>

#include "platform/module/module_record.h"

namespace Tarsk {

struct RegisteredClass {
  const Platform::ModuleRecord* Module = nullptr;
  const Platform::TypeRecord* Type = nullptr;
  // Records of the implemented interfaces found in any of the modules, in declared order.
  std::vector<const Platform::TypeRecord*> Interfaces;
};

std::vector<RegisteredClass> ScanRegistrations(const std::vector<const Platform::ModuleRecord*>& modules);

}  // namespace Tarsk
