/*
 * Each call fills a local builder, interfaces first and then the abstract factory bases, adding no
 * attributes to them, and hands the caller sole ownership of the built record.
 */
#include "entity/register/framework_module.h"

#include "entity/register/caller_factory.h"
#include "entity/register/declarations.h"

namespace Tarsk {

std::unique_ptr<Platform::ModuleRecord> DescribeTarskFramework() {
  Platform::ModuleBuilder b("Tarsk");
  b.Interface<IContainerRpc>();
  b.Interface<IContainerRpcObserver>();
  b.Interface<IComponentRpc>();
  b.Interface<IComponentRpcObserver>();
  b.Type<ContainerRpcCallerFactory>();
  b.Type<ContainerRpcObserverCallerFactory>();
  b.Type<ComponentRpcCallerFactory>();
  b.Type<ComponentRpcObserverCallerFactory>();
  return b.Build();
}

}  // namespace Tarsk
