#pragma once
// The framework's own module record: the marker interfaces of callers and observers and the four
// caller-factory bases, so that records of logic modules can refer to them and the registration
// scan finds them by type.
#include <memory>

#include "platform/module/module_record.h"

namespace Tarsk {

// A new record of the module "Tarsk".
std::unique_ptr<Platform::ModuleRecord> DescribeTarskFramework();

}  // namespace Tarsk
