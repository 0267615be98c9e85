// Remote-call declarations: compile-time lookups, module records and the registration walk.
#include <gtest/gtest.h>

#include "entity/component.h"
#include "entity/register/caller_factory.h"
#include "entity/register/declarations.h"
#include "rpc/facade/framework_module.h"
#include "entity/register/registration_scan.h"
#include "entity/register/rpc_lookup.h"
#include "entity/tarsk_utils.h"

namespace RegisterTestNs {

using namespace Tarsk;

class IUCenterLike : public IContainerRpc {
 public:
  virtual Platform::Task<> Ping() = 0;
};
// Argument-dependent lookup finds this through std::type_identity<IUCenterLike>, because the
// namespace of a template argument counts as associated. In another namespace the lookup would
// fail silently and the declaration list would be empty.
TARSK_DECLARE(IUCenterLike, ContainerRpcAttribute("Tarsk.UCenter", "UCenter", ContainerStateType::Stateless))

class IBagObserver : public IComponentRpcObserver {};
TARSK_DECLARE(IBagObserver, ComponentRpcObserverAttribute("Bag"))

class IPlain {
 public:
  virtual ~IPlain() = default;
};

// A declaration class derived from another is found by the base's lookup.
class StatefulContainerRpcAttribute : public ContainerRpcAttribute {
 public:
  // Fixes the state type, so a result of Stateful shows that the derived declaration was the one
  // found.
  StatefulContainerRpcAttribute(std::string s, std::string t)
      : ContainerRpcAttribute(std::move(s), std::move(t), ContainerStateType::Stateful) {}
};
class IRoomLike : public IContainerRpc {};
// The unrelated kind comes first on purpose: a container lookup has to pass over it and then match
// the second entry through its base class.
TARSK_DECLARE(IRoomLike, ComponentRpcAttribute("Other"), StatefulContainerRpcAttribute("Tarsk.Room", "Room"))

class UCenterStub : public IUCenterLike {
 public:
  UCenterStub(std::shared_ptr<IRpcInfo> i, std::shared_ptr<IRpcer> r) : info(std::move(i)), rpcer(std::move(r)) {}
  Platform::Task<> Ping() override { return Platform::Task<>::CompletedTask(); }
  std::shared_ptr<IRpcInfo> info;
  std::shared_ptr<IRpcer> rpcer;
};
// The stub implements a declared contract, so without this marker the scan would have a class to
// report here.
TARSK_DECLARE(UCenterStub, RegisterSkipAttribute())

class UCenterStubFactory : public ContainerRpcCallerFactory {
 public:
  // A literal that has to follow the interface's name by hand if that is ever renamed.
  std::string GetName() override { return "IUCenterLike"; }
  std::shared_ptr<const ContainerRpcAttribute> GetContainerRpcAttribute() override {
    return TarskUtils::GetContainerRpcAttribute<IUCenterLike>();
  }
  std::shared_ptr<IContainerRpc> CreateContainerRpc(std::shared_ptr<IRpcInfo> i, std::shared_ptr<IRpcer> r) override {
    return std::make_shared<UCenterStub>(std::move(i), std::move(r));
  }
};
TARSK_DECLARE(UCenterStubFactory, RegisterContainerRpcCallerFactoryAttribute())

class SkippedFactory : public UCenterStubFactory {};
// Carries both markers to show that skipping wins over a factory registration on the same class.
TARSK_DECLARE(SkippedFactory, RegisterSkipAttribute(), RegisterContainerRpcCallerFactoryAttribute())

class DerivedFactory : public UCenterStubFactory {};

// Needs no base class or instance: the helper is recognised by its declaration, and its static
// functions are added to the record as operations.
struct BagInvokers {
  // The parameter and return types must equal ComponentObserverInvokeSignature exactly, since the
  // signature tag is computed from them and compared below.
  static Platform::Task<> OnGold(std::int32_t, std::shared_ptr<IComponentRpcObserver>,
                                 const std::optional<Platform::Bytes>&) {
    return Platform::Task<>::CompletedTask();
  }
};
TARSK_DECLARE(BagInvokers, RegisterComponentRpcObserverInvokeHelperAttribute("Bag"))

class MarkedComponent : public ComponentLocal {
 public:
  void Awake(const CreateParams*) override {}
  void OnStart() override {}
  void OnDestroy(const DestroyReason&, const DestroyUserData&) override {}
  void HandleSelfEvent(SelfEvent&) override {}
  void HandleEvent(Event&) override {}
};
// This marker, not the base class, is what makes DeclareType add a ComponentImplDeclaration to the
// record.
TARSK_COMPONENT_IMPL(MarkedComponent)

TEST(RpcDeclarationTest, LookupsFromTypes) {
  auto a = TarskUtils::GetContainerRpcAttribute<IUCenterLike>();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->ServiceName, "Tarsk.UCenter");
  EXPECT_EQ(a->ContainerType, "UCenter");
  EXPECT_EQ(a->ContainerStateType, ContainerStateType::Stateless);

  EXPECT_FALSE(RpcDeclarations::GetContainerRpcAttribute<IPlain>());            // no declarations
  EXPECT_FALSE(RpcDeclarations::GetContainerRpcAttribute<IBagObserver>());      // only another kind
  // The observer lookup for containers must not accept a component observer declaration, although
  // both kinds derive from Platform::Attribute.
  EXPECT_FALSE(RpcDeclarations::GetContainerRpcObserverAttribute<IBagObserver>());
  EXPECT_EQ(RpcDeclarations::GetComponentRpcObserverAttribute<IBagObserver>()->ComponentName, "Bag");

  // The first declaration of the kind or a derived kind, in order.
  auto room = RpcDeclarations::GetContainerRpcAttribute<IRoomLike>();
  ASSERT_TRUE(room);
  // The list is ComponentRpcAttribute, then StatefulContainerRpcAttribute. The container lookup
  // skips the first and returns the second as its base type, with the state set by the derived
  // constructor.
  EXPECT_EQ(room->ContainerStateType, ContainerStateType::Stateful);
  EXPECT_EQ(RpcDeclarations::GetComponentRpcAttribute<IRoomLike>()->ServiceName, "Other");
}

// Builds a new record on each call, so the tests share no state. The order of the declarations
// matters, because the scan test compares names in this order. DeclareType attaches the written
// declarations before the chained calls add interfaces, bases and operations.
std::unique_ptr<Platform::ModuleRecord> DescribeTestModule() {
  Platform::ModuleBuilder b("Script");
  DeclareInterface<IUCenterLike>(b);
  DeclareInterface<IBagObserver>(b);
  DeclareType<UCenterStub>(b).Implements<IUCenterLike>().Implements<IContainerRpc>();
  DeclareType<UCenterStubFactory>(b).Base<ContainerRpcCallerFactory>();
  DeclareType<SkippedFactory>(b).Base<UCenterStubFactory>();
  // Gets no attributes of its own: type_identity<DerivedFactory> does not convert to
  // type_identity<UCenterStubFactory>, so the base's declaration function is not chosen. Only the
  // Base link leads to the inherited marker.
  DeclareType<DerivedFactory>(b).Base<UCenterStubFactory>();
  DeclareType<BagInvokers>(b).Operation("OnGold", &BagInvokers::OnGold);
  DeclareType<MarkedComponent>(b);
  return b.Build();
}

TEST(RpcDeclarationTest, ModuleRecordsCarryTheDeclarations) {
  const auto framework = DescribeTarskFramework();
  const auto script = DescribeTestModule();
  const auto* ucenter = script->FindTypeById(Platform::TypeTag<IUCenterLike>());
  ASSERT_TRUE(ucenter);
  EXPECT_TRUE(ucenter->IsInterface());
  // This overload reads the attribute from the runtime record instead of the compile-time list, so
  // it checks that DeclareInterface copied the declaration across. The returned raw pointer is
  // used only while the record is alive.
  const ContainerRpcAttribute* a = RpcDeclarations::GetContainerRpcAttribute(*ucenter);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->ServiceName, "Tarsk.UCenter");

  // A class inherits its base's declarations when the module is given.
  const auto* derived = script->FindTypeById(Platform::TypeTag<DerivedFactory>());
  // HasAttribute looks at the class's own attributes, while FindDeclaration also follows the base
  // link, using the module to find the base's record.
  EXPECT_FALSE(derived->HasAttribute<RegisterContainerRpcCallerFactoryAttribute>());
  EXPECT_TRUE(FindDeclaration<RegisterContainerRpcCallerFactoryAttribute>(*derived, script.get()));

  // Invoke operations carry the invoke signature tag.
  const auto* invokers = script->FindTypeById(Platform::TypeTag<BagInvokers>());
  EXPECT_EQ(invokers->FindAttribute<RegisterComponentRpcObserverInvokeHelperAttribute>()->ComponentName, "Bag");
  // Stops the test on a wrong count, since the next line indexes the first operation.
  ASSERT_EQ(invokers->Operations().size(), 1u);
  EXPECT_EQ(invokers->Operations()[0].Tag, Platform::SignatureTag<ComponentObserverInvokeSignature>());

  EXPECT_TRUE(script->FindTypeById(Platform::TypeTag<MarkedComponent>())->HasAttribute<ComponentImplDeclaration>());
  EXPECT_FALSE(script->FindTypeById(Platform::TypeTag<BagInvokers>())->HasAttribute<ComponentImplDeclaration>());

  // The framework record names the markers and factory bases.
  EXPECT_TRUE(framework->FindTypeById(Platform::TypeTag<IContainerRpc>())->IsInterface());
  EXPECT_TRUE(framework->FindTypeById(Platform::TypeTag<ComponentRpcObserverCallerFactory>()));
  // The base is abstract and was declared without a constructor, so its record offers no way to
  // make an instance.
  EXPECT_TRUE(framework->FindTypeById(Platform::TypeTag<ComponentRpcObserverCallerFactory>())->Factories().empty());
}

TEST(RpcDeclarationTest, ScanPassesOverSkippedClassesAndListsInterfaces) {
  const auto framework = DescribeTarskFramework();
  const auto script = DescribeTestModule();
  // The scan takes raw pointers and its results refer back to the module, so both records must
  // outlive the list.
  const auto classes = ScanRegistrations({framework.get(), script.get()});
  std::vector<std::string> names;
  // Keeps the framework's own entries out, so the comparison covers the script module alone. Of
  // its eight types, two are interfaces and two are skipped, which leaves the four expected names
  // in declaration order.
  for (const auto& c : classes)
    if (c.Module == script.get()) names.push_back(c.Type->SimpleName());
  // UCenterStub and SkippedFactory carry RegisterSkipAttribute.
  EXPECT_EQ(names,
            (std::vector<std::string>{"UCenterStubFactory", "DerivedFactory", "BagInvokers", "MarkedComponent"}));

  // A factory made from the record creates a stub that keeps its address and caller.
  const auto* f = script->FindTypeById(Platform::TypeTag<UCenterStubFactory>());
  // The void pointer must hold the address of the complete UCenterStubFactory. CastTo turns it
  // into the address of the requested base, which is what makes the static cast on the result
  // valid; casting the original void pointer straight to the base would rely on both having the
  // same address.
  const auto made = f->CastTo(
      std::static_pointer_cast<void>(std::make_shared<UCenterStubFactory>()), Platform::TypeTag<ContainerRpcCallerFactory>());
  auto factory = std::static_pointer_cast<ContainerRpcCallerFactory>(made);
  auto info = std::make_shared<RpcInfoClientEngine>();
  // The dynamic cast proves that the concrete stub was made, not just some IContainerRpc. A null
  // rpcer is enough because the stub only stores it.
  auto stub = std::dynamic_pointer_cast<UCenterStub>(factory->CreateContainerRpc(info, nullptr));
  ASSERT_TRUE(stub);
  // Compares shared pointers, so the stub must hold the very object passed in, not an equal copy.
  EXPECT_EQ(stub->info, info);
  EXPECT_EQ(factory->GetContainerRpcAttribute()->ContainerType, "UCenter");

  const auto* stub_record = script->FindTypeById(Platform::TypeTag<UCenterStub>());
  // The skip marker affects the scan only: the stub is still in the record, with its interfaces.
  EXPECT_TRUE(stub_record->Implements<IContainerRpc>());
}

}  // namespace RegisterTestNs
