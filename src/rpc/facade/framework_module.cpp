/*
 * Fills one ModuleBuilder from top to bottom and returns what its Build makes. The shared caller
 * and observer interfaces and the factory bases go in first, then DeclareService adds three linked
 * types for each service. A new service needs its header included here and its own DeclareService
 * call.
 */
#include "rpc/facade/framework_module.h"

#include "entity/register/caller_factory.h"
#include "entity/register/declarations.h"
#include "rpc/facade/module/ccenter/i_container_stateless_ccenter.h"
#include "rpc/facade/module/evcenter/i_container_stateless_evcenter.h"
#include "rpc/facade/module/gateway/i_container_stateless_gateway.h"
#include "rpc/facade/module/im/i_container_stateless_im_client.h"
#include "rpc/facade/module/paycenter/i_container_stateless_paycenter.h"
#include "rpc/facade/module/ucenter/i_container_stateless_ucenter.h"

namespace Tarsk {
namespace {

// A contract, its stub (skipped by the scan) and its factory (registered by it).
template <class I, class Stub, class Factory>
void DeclareService(Platform::ModuleBuilder& b) {
  // Base links are spelled out by hand because C++ cannot list a class's bases at run time, so a
  // changed base in a service header must be changed here too.
  DeclareInterface<I>(b).template Implements<IContainerRpc>();
  DeclareType<Stub>(b).template Implements<I>().template Implements<IContainerRpc>();
  // The base is fixed, so this helper fits container callers only, not observers or components.
  DeclareType<Factory>(b).template Base<ContainerRpcCallerFactory>();
}

}  // namespace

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
  // Arguments go contract, stub, factory; here GenContainerStatelessUCenter is recorded as
  // implementing both IContainerStatelessUCenter and IContainerRpc.
  DeclareService<UCenter::IContainerStatelessUCenter, UCenter::GenContainerStatelessUCenter,
                 UCenter::GenContainerStatelessUCenterFactory>(b);
  DeclareService<PayCenter::IContainerStatelessPayCenter, PayCenter::GenContainerStatelessPayCenter,
                 PayCenter::GenContainerStatelessPayCenterFactory>(b);
  DeclareService<Gateway::IContainerStatelessGateway, Gateway::GenContainerStatelessGateway,
                 Gateway::GenContainerStatelessGatewayFactory>(b);
  DeclareService<EvCenter::IContainerStatelessEvCenter, EvCenter::GenContainerStatelessEvCenter,
                 EvCenter::GenContainerStatelessEvCenterFactory>(b);
  // Namespace and container type differ here: the contract's attribute pairs "Tarsk.IM" with
  // "IMClient".
  DeclareService<IM::IContainerStatelessIMClient, IM::GenContainerStatelessIMClient,
                 IM::GenContainerStatelessIMClientFactory>(b);
  DeclareService<CCenter::IContainerStatelessCCenter, CCenter::GenContainerStatelessCCenter,
                 CCenter::GenContainerStatelessCCenterFactory>(b);
  return b.Build();
}

}  // namespace Tarsk
