#pragma once
// The framework's own module record "Tarsk": the marker interfaces of callers and observers, the
// four caller-factory bases, and the six service contracts with their stubs and caller factories,
// so that records of logic modules can refer to them and a ClientEngine given this record finds
// the factories (GetContainerRpc<IContainerStatelessUCenter> and the others).
#include <memory>

#include "platform/module/module_record.h"

namespace Tarsk {

// A new record of the module "Tarsk".
std::unique_ptr<Platform::ModuleRecord> DescribeTarskFramework();

}  // namespace Tarsk
