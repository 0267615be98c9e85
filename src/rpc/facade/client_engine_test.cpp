// The client facade and its caller over module records built here.
#include "rpc/facade/client_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine/frame_loop.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "entity/entity.h"
#include "rpc/facade/framework_module.h"
#include "entity/scene.h"
#include "entity/tarsk_utils.h"
#include "platform/task/main_thread_queue.h"
#include "rpc/facade/rpcer_client_engine.h"
#include "rpc/rpc_errors.h"
#include "testing/fake_gateway.h"

namespace FacadeTestNs {

using namespace Tarsk;
using Platform::Bytes;
using Platform::Task;

// The only message type in these tests. The Describe line below gives its fields to the
// serializers, so the same struct is read from protobuf bytes and from JSON. Text is optional so
// that an invoker can journal "-" when the field is absent.
struct Token {
  std::optional<std::string> Text;
};
BOOST_DESCRIBE_STRUCT(Token, (), (Text))

std::vector<std::string>& Journal() {
  // The invokers are static functions that know no fixture, so they leave their traces in this one
  // list. It lives for the whole process, which is why SetUp has to clear it before each test.
  static std::vector<std::string> j;
  return j;
}

// An invoker receives the serializer as a plain number. Casting it back to the enum here lets one
// invoker read whichever format the facade's Config names at the time of the push.
Token Decode(std::int32_t serializer, const std::optional<Bytes>& data) {
  return DecodeRpcReply<Token>(static_cast<SerializerType>(serializer), data);
}

// ---- container observers
class IUCenterObserver : public IContainerRpcObserver {};
// The string is the container type, and it is the only link between an observer and its invokers:
// UCenterInvokers must carry the same "UCenter", or construction fails for lack of invokers.
TARSK_DECLARE(IUCenterObserver, ContainerRpcObserverAttribute("UCenter"))

class UCenterListener : public IUCenterObserver {
 public:
  // The facade keeps the observer instance in its registry, so the observer holds only a plain
  // pointer back. The parameter type has to match the Factory<ClientEngine*>() in the record.
  explicit UCenterListener(ClientEngine* e) : engine(e) {}
  virtual std::string Who() const { return "first"; }
  ClientEngine* engine;
};
// A second observer for "UCenter", which it gets through its base class. Who() is the only
// difference, so the journal prefix shows which of the two instances the registry kept.
class LaterListener : public UCenterListener {
 public:
  using UCenterListener::UCenterListener;
  std::string Who() const override { return "later"; }
};

struct UCenterInvokers {
  static Task<> OnToken(std::int32_t s, std::shared_ptr<IContainerRpcObserver> o, const std::optional<Bytes>& d) {
    auto* l = dynamic_cast<UCenterListener*>(o.get());
    // An instance of an unexpected class gives "?" instead of a null dereference. A push of
    // "hello" to the kept observer becomes "later:hello".
    Journal().push_back((l ? l->Who() : "?") + ":" + Decode(s, d).Text.value_or("-"));
    co_return;
  }
  static Task<> OnFail(std::int32_t, std::shared_ptr<IContainerRpcObserver>, const std::optional<Bytes>&) {
    throw std::runtime_error("handler broke");
    // Never reached, but it makes the function a coroutine. The exception is therefore stored in
    // the returned Task and is not thrown into the dispatcher at the call.
    co_return;
  }
  // Drops the transports from inside the transport's own receive path.
  static Task<> OnClose(std::int32_t, std::shared_ptr<IContainerRpcObserver> o, const std::optional<Bytes>&) {
    auto* l = dynamic_cast<UCenterListener*>(o.get());
    l->engine->Close();
    // Installs a fresh, unconnected transport under the same key while the old one is still on the
    // call stack, so dropping and replacing both happen inside one push. The journal entry comes
    // last and proves that both calls returned.
    l->engine->UseRpcTcpClient({"Tarsk.UCenter"}, "127.0.0.1", 1);
    Journal().push_back("closed in push");
    co_return;
  }
  // Destroys the facade that delivers the push.
  static inline std::unique_ptr<ClientEngine>* owner = nullptr;
  static Task<> OnDrop(std::int32_t, std::shared_ptr<IContainerRpcObserver>, const std::optional<Bytes>&) {
    // The owner is the fixture's own engine_, set by the test beforehand. After the reset only the
    // journal is used, since the facade and what it held can no longer be relied on.
    owner->reset();
    Journal().push_back("dropped in push");
    co_return;
  }
};
TARSK_DECLARE(UCenterInvokers, RegisterContainerRpcObserverInvokeHelperAttribute("UCenter"))

// ---- component observers
class IBagObserver : public IComponentRpcObserver {};
TARSK_DECLARE(IBagObserver, ComponentRpcObserverAttribute("Bag"))

class Bag : public ComponentLocal, public IBagObserver {
 public:
  // The lifecycle methods stay empty because the tests need Bag only as a component that a push
  // can find on an entity.
  void Awake(const CreateParams*) override {}
  void OnStart() override {}
  void OnDestroy(const DestroyReason&, const DestroyUserData&) override {}
  void HandleSelfEvent(SelfEvent&) override {}
  void HandleEvent(Event&) override {}
};
TARSK_COMPONENT_IMPL(Bag)

struct BagInvokers {
  static Task<> OnGold(std::int32_t s, std::shared_ptr<IComponentRpcObserver> o, const std::optional<Bytes>& d) {
    // The prefix tells whether the observer handed in is really the Bag component of the entity;
    // any other class would give "?:".
    Journal().push_back(std::string(dynamic_cast<Bag*>(o.get()) ? "bag:" : "?:") + Decode(s, d).Text.value_or("-"));
    co_return;
  }
};
TARSK_DECLARE(BagInvokers, RegisterComponentRpcObserverInvokeHelperAttribute("Bag"))

// ---- state factories: one GetName, two GetName2
template <int N>
class NamedStateFactory : public ComponentStateFactory {
 public:
  // Both instantiations return the same name here and differ only in GetName2(), "Hp1" and "Hp2".
  // That makes them collide in one registry and stand side by side in the other.
  std::string GetName() override { return "Hp"; }
  std::string GetName2() override { return "Hp" + std::to_string(N); }
  std::shared_ptr<IComponentState> CreateState(Component&, EntityStateSourceType, const ComponentStateSource&) override {
    return nullptr;
  }
};
using StateFactoryA = NamedStateFactory<1>;
using StateFactoryB = NamedStateFactory<2>;
TARSK_DECLARE(StateFactoryA, RegisterComponentStateFactoryAttribute())
TARSK_DECLARE(StateFactoryB, RegisterComponentStateFactoryAttribute())

// ---- contracts, stubs and factories
class IEcho : public IContainerRpc {
 public:
  virtual Task<std::shared_ptr<Token>> Say(std::string text) = 0;
};
TARSK_DECLARE(IEcho, ContainerRpcAttribute("Tarsk.UCenter", "UCenter", ContainerStateType::Stateless))
class IRoom : public IContainerRpc {};
// The stateful counterpart of IEcho: a container id passed to GetContainerRpc has to reach the
// address, while for the stateless contract it is dropped.
TARSK_DECLARE(IRoom, ContainerRpcAttribute("Tarsk.Room", "Room", ContainerStateType::Stateful))
class IWrong : public IContainerRpc {};

// One proxy class serves both container contracts and the component case. Its members are public
// so that a test can cast a proxy back to Stub and read the address it was given.
class Stub : public IEcho, public IRoom, public IComponentRpc {
 public:
  Stub(std::shared_ptr<IRpcInfo> i, std::shared_ptr<IRpcer> r) : info(std::move(i)), rpcer(std::move(r)) {}
  Task<std::shared_ptr<Token>> Say(std::string text) override {
    // The stub holds no transport. It hands its address to the shared rpcer, which looks up the
    // service on each call, so a proxy made before UseRpcTcpClient also uses the transport
    // assigned later.
    return rpcer->RequestResponse<std::shared_ptr<Token>>(info, "Say", std::move(text));
  }
  std::shared_ptr<IRpcInfo> info;
  std::shared_ptr<IRpcer> rpcer;
};
// Stub stands in the module record as an implementation of IEcho; this mark keeps the scan from
// registering it.
TARSK_DECLARE(Stub, RegisterSkipAttribute())

template <class I>
class StubFactory : public ContainerRpcCallerFactory {
 public:
  // The key is the bare interface name, such as "IEcho", because GetContainerRpc<IEcho>() searches
  // under the name of its type argument.
  std::string GetName() override { return Engine::SimpleName<I>(); }
  std::shared_ptr<const ContainerRpcAttribute> GetContainerRpcAttribute() override {
    return TarskUtils::GetContainerRpcAttribute<I>();
  }
  std::shared_ptr<IContainerRpc> CreateContainerRpc(std::shared_ptr<IRpcInfo> i, std::shared_ptr<IRpcer> r) override {
    return std::static_pointer_cast<I>(std::make_shared<Stub>(std::move(i), std::move(r)));
  }
};
using EchoFactory = StubFactory<IEcho>;
using RoomFactory = StubFactory<IRoom>;
// Filed under "IWrong" but makes an IEcho.
class WrongFactory : public EchoFactory {
 public:
  // The lookup by name succeeds, so only a check of the type of the finished proxy can notice the
  // mismatch. Without it the caller would use a Stub through an unrelated interface.
  std::string GetName() override { return "IWrong"; }
};
class NamelessFactory : public EchoFactory {
 public:
  // Triggers the error line about a missing name during the scan; the factory is nevertheless
  // filed under the empty key.
  std::string GetName() override { return ""; }
};
TARSK_DECLARE(EchoFactory, RegisterContainerRpcCallerFactoryAttribute())
TARSK_DECLARE(RoomFactory, RegisterContainerRpcCallerFactoryAttribute())
TARSK_DECLARE(WrongFactory, RegisterContainerRpcCallerFactoryAttribute())
TARSK_DECLARE(NamelessFactory, RegisterContainerRpcCallerFactoryAttribute())

class BagRpcFactory : public ComponentRpcCallerFactory {
 public:
  std::string GetName() override { return "IBagRpc"; }
  std::shared_ptr<const ComponentRpcAttribute> GetComponentRpcAttribute() override {
    return std::make_shared<ComponentRpcAttribute>("Tarsk.Game");
  }
  std::shared_ptr<IComponentRpc> CreateComponentRpc(std::shared_ptr<IRpcInfo> i, std::shared_ptr<IRpcer> r) override {
    // No intermediate cast is needed here, as Stub has IComponentRpc as a base only once.
    return std::make_shared<Stub>(std::move(i), std::move(r));
  }
};
TARSK_DECLARE(BagRpcFactory, RegisterComponentRpcCallerFactoryAttribute())

// Skipped entirely: neither its component nor its observer role registers.
class Skipped : public ComponentLocal, public IUCenterObserver {
 public:
  // The default argument makes the class constructible both without arguments, as a component, and
  // with the facade, as an observer. It would thus fit both roles, and only the skip mark keeps it
  // out.
  explicit Skipped(ClientEngine* = nullptr) {}
  void Awake(const CreateParams*) override {}
  void OnStart() override {}
  void OnDestroy(const DestroyReason&, const DestroyUserData&) override {}
  void HandleSelfEvent(SelfEvent&) override {}
  void HandleEvent(Event&) override {}
};
TARSK_COMPONENT_IMPL(Skipped)
TARSK_DECLARE(Skipped, RegisterSkipAttribute())

std::unique_ptr<Platform::ModuleRecord> DescribeScript() {
  // The order of the declarations is the record order, and the tests depend on it: LaterListener
  // has to follow UCenterListener, StateFactoryB has to follow StateFactoryA, and the caller
  // factories are expected in exactly this sequence. Each call builds a new, equal record.
  Platform::ModuleBuilder b("Script");
  DeclareInterface<IUCenterObserver>(b).Implements<IContainerRpcObserver>();
  DeclareInterface<IBagObserver>(b).Implements<IComponentRpcObserver>();
  DeclareInterface<IEcho>(b).Implements<IContainerRpc>();
  DeclareInterface<IRoom>(b).Implements<IContainerRpc>();
  DeclareType<UCenterListener>(b).Implements<IUCenterObserver>().Factory<ClientEngine*>();
  // Only the base class is named. That the class still registers for "UCenter" shows that the scan
  // follows observer interfaces through base classes.
  DeclareType<LaterListener>(b).Base<UCenterListener>().Factory<ClientEngine*>();
  // The operation names are the method names a push carries, and they are kept in this order in
  // MapMethod.
  DeclareType<UCenterInvokers>(b)
      .Operation("OnToken", &UCenterInvokers::OnToken)
      .Operation("OnFail", &UCenterInvokers::OnFail)
      .Operation("OnClose", &UCenterInvokers::OnClose)
      .Operation("OnDrop", &UCenterInvokers::OnDrop);
  DeclareType<Bag>(b).Implements<IBagObserver>();
  DeclareType<BagInvokers>(b).Operation("OnGold", &BagInvokers::OnGold);
  DeclareType<StateFactoryA>(b).Base<ComponentStateFactory>();
  DeclareType<StateFactoryB>(b).Base<ComponentStateFactory>();
  DeclareType<Stub>(b).Implements<IEcho>();
  DeclareType<EchoFactory>(b).Base<ContainerRpcCallerFactory>();
  DeclareType<RoomFactory>(b).Base<ContainerRpcCallerFactory>();
  DeclareType<WrongFactory>(b).Base<EchoFactory>();
  DeclareType<NamelessFactory>(b).Base<EchoFactory>();
  DeclareType<BagRpcFactory>(b).Base<ComponentRpcCallerFactory>();
  // Declared with everything an observer needs, so its absence from the registries can only come
  // from the skip mark. It is also the last "UCenter" observer in the record and would otherwise
  // win over LaterListener.
  DeclareType<Skipped>(b).Implements<IUCenterObserver>().Factory<ClientEngine*>();
  return b.Build();
}

std::vector<Platform::Module> Modules(std::unique_ptr<Platform::ModuleRecord> script) {
  // The framework module comes first, so its registrations precede those of the script module
  // under test.
  return {Platform::Module(std::shared_ptr<const Platform::ModuleRecord>(DescribeTarskFramework())),
          Platform::Module(std::shared_ptr<const Platform::ModuleRecord>(std::move(script)))};
}

std::string ErrorText(const std::exception_ptr& e) {
  // The pointer must hold an exception, since rethrowing a null one is undefined behaviour. An
  // exception not derived from std::exception passes on to the caller.
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  }
}

class ClientEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { Journal().clear(); }
  void TearDown() override {
    // The facade goes first, while the scene objects and the queue still exist. The queue is
    // cleared last, so that work posted during the two steps before cannot run in the next test.
    engine_.reset();
    Engine::SceneManager::DestroyAllObjects();
    Platform::MainThreadQueue::Clear();
  }
  void Make() {
    // Not done in SetUp, because some tests must capture the log first or build their own facade.
    // A second call would construct the new facade before the old one is destroyed; reset engine_
    // first where only one may exist.
    engine_ = std::make_unique<ClientEngine>(std::make_shared<EventContext>(), Modules(DescribeScript()),
                                             std::make_shared<Config>());
  }
  std::unique_ptr<ClientEngine> engine_;
};

TEST_F(ClientEngineTest, TheScanFillsTheRegistriesInRecordOrder) {
  // Has to exist before Make(), because the lines checked here are written by the constructor.
  Engine::LogCapture log;
  Make();
  // The expected total is computed from fresh copies of both records, so adding a type to either
  // does not break the test.
  const std::size_t types = DescribeTarskFramework()->Types().size() + DescribeScript()->Types().size();
  const std::vector<std::string> info = log.Texts(Engine::LogType::Log);
  EXPECT_EQ(info, (std::vector<std::string>{"类型总数量： " + std::to_string(types) + " ~~~~~~~~~~~~~", "注册完成！",
                                             "ClientEngine初始化完成！"}));
  EXPECT_EQ(log.Texts(Engine::LogType::Error),
            std::vector<std::string>{"RegisterContainerRpcCallerFactory Error，factory.GetName()==null！"});

  std::vector<std::string> factories;
  // A find from the end limited to position 0 is a prefix test; it removes the framework's own
  // factories so that only the script's order is compared.
  for (const auto& [name, f] : engine_->MapContainerRpcCallerFactory())
    if (name.rfind("IContainerStateless", 0) != 0) factories.push_back(name);  // the framework's six aside
  EXPECT_EQ(factories, (std::vector<std::string>{"IEcho", "IRoom", "IWrong", ""}));  // the empty name is kept
  EXPECT_TRUE(engine_->MapEntityRpcCallerFactory().contains("IBagRpc"));

  // The later observer of "UCenter" wins; the skipped class registers nothing.
  ASSERT_TRUE(engine_->MapContainerObserverRpcInvoker().contains("UCenter"));
  const auto& ucenter = engine_->MapContainerObserverRpcInvoker().find("UCenter")->second;
  EXPECT_EQ(dynamic_cast<UCenterListener&>(*ucenter.Instance).Who(), "later");
  std::vector<std::string> methods;
  for (const auto& [name, fn] : ucenter.MapMethod) methods.push_back(name);
  EXPECT_EQ(methods, (std::vector<std::string>{"OnToken", "OnFail", "OnClose", "OnDrop"}));
  EXPECT_TRUE(engine_->GetComponentFactory("Bag"));
  EXPECT_FALSE(engine_->GetComponentFactory("Skipped"));
  // Exactly one entry, Bag: neither the skipped class nor the framework module adds a component
  // factory.
  EXPECT_EQ(engine_->MapComponentFactory().size(), 1u);

  // Same GetName, different GetName2: the later wins the first map, both are in the second.
  EXPECT_EQ(engine_->GetEntityStateFactory("Hp")->GetName2(), "Hp2");
  EXPECT_TRUE(engine_->GetEntityStateFactory2("Hp1"));
  EXPECT_TRUE(engine_->GetEntityStateFactory2("Hp2"));
  // "Hp1" is only a GetName2() value. The lookup by GetName() must miss it, so the two maps do not
  // fall back on each other.
  EXPECT_FALSE(engine_->GetEntityStateFactory("Hp1"));
}

// ---- construction failures name what failed
class IShopObserver : public IContainerRpcObserver {};
TARSK_DECLARE(IShopObserver, ContainerRpcObserverAttribute("Shop"))
class ShopListener : public IShopObserver {
 public:
  ShopListener() = default;
  explicit ShopListener(ClientEngine*) {}
};
struct BadInvokers {
  // Correct except for the second parameter, which is the component observer where a container
  // invoke operation needs IContainerRpcObserver.
  static Task<> OnToken(std::int32_t, std::shared_ptr<IComponentRpcObserver>, const std::optional<Bytes>&) {
    co_return;
  }
};
TARSK_DECLARE(BadInvokers, RegisterContainerRpcObserverInvokeHelperAttribute("Shop"))
class NotAFactory {};
// The attribute alone claims the role. The class lacks the base ContainerRpcCallerFactory, so the
// scan has to reject it instead of passing over it.
TARSK_DECLARE(NotAFactory, RegisterContainerRpcCallerFactoryAttribute())

TEST_F(ClientEngineTest, ConstructionFailuresNameTheTypeOrKey) {
  struct Case {
    const char* what;
    std::function<void(Platform::ModuleBuilder&)> describe;
    // Each fragment must occur in what(). The wording around them is free, but the message has to
    // name the culprit.
    std::vector<std::string> parts;
  };
  const std::vector<Case> cases = {
      {"observer without invokers",
       [](Platform::ModuleBuilder& b) {
         DeclareInterface<IShopObserver>(b);
         // This observer is complete in itself; the case fails only because no invoke helper for
         // "Shop" is declared in the module.
         DeclareType<ShopListener>(b).Implements<IShopObserver>().Implements<IContainerRpcObserver>().Factory<ClientEngine*>();
       },
       {"Shop", "no invokers"}},
      {"invoke operation of another signature",
       [](Platform::ModuleBuilder& b) { DeclareType<BadInvokers>(b).Operation("OnToken", &BadInvokers::OnToken); },
       {"OnToken", "BadInvokers", "Shop"}},
      {"observer without a factory taking the facade",
       [](Platform::ModuleBuilder& b) {
         DeclareInterface<IShopObserver>(b);
         // The class does have a constructor taking the facade, but no Factory call puts it in the
         // record, and the scan can only create what the record offers.
         b.Type<ShopListener>().Implements<IShopObserver>().Implements<IContainerRpcObserver>();
       },
       {"ShopListener", "Shop", "no factory"}},
      {"caller factory that is none",
       [](Platform::ModuleBuilder& b) { DeclareType<NotAFactory>(b); },
       {"NotAFactory", "ContainerRpcCallerFactory"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Platform::ModuleBuilder b("Script");
    c.describe(b);
    // Only ClientEngineError is caught, so an exception of another type leaves the loop and fails
    // the test. Reaching the line after the constructor is a failure as well.
    try {
      ClientEngine engine(nullptr, Modules(b.Build()), std::make_shared<Config>());
      ADD_FAILURE() << "constructed";
    } catch (const ClientEngineError& e) {
      for (const auto& part : c.parts) EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
    }
  }
}

TEST_F(ClientEngineTest, ProxiesCarryTheirAddressAndNeverCastOnAGuess) {
  Make();
  Engine::LogCapture log;
  auto echo = engine_->GetContainerRpc<IEcho>("ignored");
  auto again = engine_->GetContainerRpc<IEcho>();
  ASSERT_TRUE(echo && again);
  // A new proxy is made for each request; nothing is cached under the contract.
  EXPECT_NE(echo, again);
  // Both casts are to references, so a proxy or address of another class throws std::bad_cast here
  // instead of giving a null pointer to read through.
  auto& info = dynamic_cast<RpcInfoClientEngine&>(*dynamic_cast<Stub&>(*echo).info);
  EXPECT_TRUE(info.IsEngine && info.ContainerOrEntity);
  EXPECT_EQ(info.TargetServiceName, "Tarsk.UCenter");
  EXPECT_EQ(info.ContainerType, "UCenter");
  EXPECT_EQ(info.ContainerId, "");  // stateless: the id passed is ignored
  EXPECT_EQ(info.SourceServiceName, "");
  EXPECT_EQ(dynamic_cast<Stub&>(*echo).rpcer, engine_->Rpcer());

  auto room = engine_->GetContainerRpc<IRoom>("r9");
  EXPECT_EQ(dynamic_cast<RpcInfoClientEngine&>(*dynamic_cast<Stub&>(*room).info).ContainerId, "r9");

  // The key comes from the type argument, here "IComponentRpc", while the only component factory
  // is filed as "IBagRpc". The facade returns null, and the cast of null stays null.
  auto bag = std::dynamic_pointer_cast<Stub>(engine_->GetEntityRpc<IComponentRpc>("Room", "r1", 7, "Bag"));
  EXPECT_FALSE(bag);  // no factory filed under "IComponentRpc"
  EXPECT_TRUE(log.Contains("没有找到EntityRpcCallerFactory！Name=IComponentRpc"));

  EXPECT_FALSE(engine_->GetContainerRpc<IWrong>());  // its factory makes an IEcho
  EXPECT_TRUE(log.ContainsSubstring("GetContainerRpc Error！Name=IWrong"));
  // A type local to this function: the expected log line holds the bare name without the enclosing
  // scope.
  struct IMissing : IContainerRpc {};
  EXPECT_FALSE(engine_->GetContainerRpc<IMissing>());
  EXPECT_TRUE(log.Contains("没有找到ContainerRpcCallerFactory！Name=IMissing"));
}

TEST_F(ClientEngineTest, ContainerPushesReachTheInvokerOrLeaveTheirLine) {
  Make();
  Engine::LogCapture log;
  // Config is still at its defaults here, and the push is decoded from protobuf bytes.
  const Bytes hello = Platform::ProtoEncode(Token{std::string("hello")});
  engine_->DispatchContainerObserverRpc("UCenter", "OnToken", hello);
  // Changed on the running facade: the next push is already decoded as JSON, so the serializer is
  // read at each dispatch and not fixed at construction.
  engine_->GetConfig()->SerializerType = SerializerType::Json;
  const std::string json = R"({"Text":"js"})";
  engine_->DispatchContainerObserverRpc("UCenter", "OnToken", Bytes(json.begin(), json.end()));
  EXPECT_EQ(Journal(), (std::vector<std::string>{"later:hello", "later:js"}));

  engine_->DispatchContainerObserverRpc("Shop", "OnToken", hello);
  engine_->DispatchContainerObserverRpc("UCenter", "OnNothing", hello);
  engine_->DispatchContainerObserverRpc("UCenter", "OnFail", hello);  // started with Spawn: logged
  // Runs what the spawned task may have posted, so that its failure is in the log before the lines
  // are counted.
  Platform::MainThreadQueue::Drain();
  // One line each for the unknown container type, the unknown method and the throwing handler: 1 +
  // 1 + 1 = 3. The two types are summed because the handler's failure may be logged as either.
  EXPECT_EQ(log.Texts(Engine::LogType::Error).size() + log.Count(Engine::LogType::Exception), 3u);
  EXPECT_TRUE(log.Contains("DispatchContainerObserverRpc Error！没有找到ContainerType=Shop MethodName=OnToken"));
  EXPECT_TRUE(log.Contains("DispatchContainerObserverRpc Error！没有找到MethodName=OnNothing，ContainerType=UCenter"));
  EXPECT_TRUE(log.ContainsSubstring("handler broke"));
}

TEST_F(ClientEngineTest, EntityPushesFindSceneComponentObserverAndInvoker) {
  Make();
  EntityData d;
  d.Id = 77;
  d.ContainerType = "Room";
  d.ContainerId = "r1";
  d.Name = "hero";
  // EntityStates is optional and starts empty; it has to be given a vector before the next line
  // may dereference it.
  d.EntityStates.emplace();
  // The entry names the component to create, without state data. It is what gives entity 77 the
  // Bag that the push looks for.
  d.EntityStates->push_back({"Bag", std::nullopt});
  auto scene = Scene::New(std::make_shared<EventContext>(), "room", d, engine_.get());  // enters MapScene
  // The key is the container type and id joined without a separator: "Room" + "r1".
  ASSERT_TRUE(engine_->GetMapScene().contains("Roomr1"));
  const std::int64_t id = 77;
  Engine::LogCapture log;
  const Bytes gold = Platform::ProtoEncode(Token{std::string("gold")});
  engine_->DispatchEntityObserverRpc("Room", "r1", id, "Bag", "OnGold", gold);
  EXPECT_EQ(Journal(), std::vector<std::string>{"bag:gold"});

  const std::string ids = std::to_string(id);
  // Each of these three pushes breaks one step of the lookup: scene "Roomr2" does not exist,
  // entity 177 is not in the scene, and Bag has no "OnSilver". The first two leave warnings, the
  // last one an error.
  engine_->DispatchEntityObserverRpc("Room", "r2", id, "Bag", "OnGold", gold);
  engine_->DispatchEntityObserverRpc("Room", "r1", id + 100, "Bag", "OnGold", gold);
  engine_->DispatchEntityObserverRpc("Room", "r1", id, "Bag", "OnSilver", gold);
  EXPECT_EQ(log.Texts(Engine::LogType::Warning),
            (std::vector<std::string>{
                "DispatchEntityObserverRpc Error！没有找到Scene=Roomr2，ComponentName=Bag MethodName=OnGold",
                "DispatchEntityObserverRpc Error！没有找到EntityId=" + std::to_string(id + 100) +
                    "，ComponentName=Bag MethodName=OnGold"}));
  EXPECT_EQ(log.Texts(Engine::LogType::Error),
            std::vector<std::string>{"DispatchEntityObserverRpc Error！没有找到MethodName=OnSilver，EntityId=" + ids +
                                     "，ComponentName=Bag"});
  // Still only the entry of the first push, so none of the failed lookups reached an invoker.
  EXPECT_EQ(Journal().size(), 1u);
}

TEST_F(ClientEngineTest, TheCallerPicksTheTransportAtEveryCall) {
  Make();
  auto echo = engine_->GetContainerRpc<IEcho>();
  // No transport for the service: the default at once, nothing logged.
  {
    Engine::LogCapture log;
    Task<std::shared_ptr<Token>> t = echo->Say("x");
    ASSERT_TRUE(t.IsCompletedSuccessfully());
    // The default of a shared_ptr result is null, so callers must be ready for a successful call
    // without a reply object.
    EXPECT_FALSE(t.Result());
    EXPECT_TRUE(log.Texts().empty());
  }
  // Assignment lower-cases the names, so "TARSK.UCenter" is stored as "tarsk.ucenter". The getter
  // does not fold its argument, which is why the mixed-case query below finds nothing.
  engine_->UseRpcTcpClient({"TARSK.UCenter", "Tarsk.Room"}, "127.0.0.1", 1);
  EXPECT_EQ(engine_->GetTargetServiceRpcClient("tarsk.ucenter"), std::optional<std::string>("TcpClient"));
  EXPECT_EQ(engine_->GetTargetServiceRpcClient("Tarsk.UCenter"), std::nullopt);  // exact key
  EXPECT_EQ(engine_->GetTargetServiceRpcClient("tarsk.room"), std::optional<std::string>("TcpClient"));
  Tarsk::RpcTcpClient* first = engine_->RpcTcpClient();
  ASSERT_TRUE(first);
  // Moves one service to another transport. The TCP transport and its other service stay as they
  // were.
  engine_->UseRpcHttpClient({"tarsk.room"}, "http://127.0.0.1:1");
  EXPECT_EQ(engine_->GetTargetServiceRpcClient("tarsk.room"), std::optional<std::string>("HttpClient"));
  EXPECT_EQ(engine_->RpcTcpClient(), first);

  // An address that is no RpcInfoClientEngine.
  struct OtherInfo : IRpcInfo {
    bool GetIsEngine() const override { return false; }
    void SetIsEngine(bool) override {}
    const std::string& GetSourceServiceName() const override { return s; }
    void SetSourceServiceName(std::string) override {}
    const std::string& GetTargetServiceName() const override { return s; }
    void SetTargetServiceName(std::string) override {}
    std::string s = "Tarsk.UCenter";
  };
  // A wrong address type comes back as a faulted task and is not thrown at the call, so callers
  // have one place to look for failures.
  auto bad = engine_->Rpcer()->RequestResponse<std::int32_t>(std::make_shared<OtherInfo>(), "Ping");
  ASSERT_TRUE(bad.IsFaulted());
  EXPECT_NE(ErrorText(bad.Exception()).find("RpcInfoClientEngine"), std::string::npos);

  // Dropped by Close: fails at once naming the key, for both forms; HTTP and the table stay.
  engine_->Close();
  EXPECT_FALSE(engine_->RpcTcpClient());
  EXPECT_TRUE(engine_->RpcHttpClient());
  EXPECT_EQ(engine_->GetTargetServiceRpcClient("tarsk.ucenter"), std::optional<std::string>("TcpClient"));
  // The table still names TcpClient but the transport is gone, so the call fails. A service that
  // was never assigned gives the quiet default instead, as at the start of this test.
  Task<std::shared_ptr<Token>> t = echo->Say("x");
  ASSERT_TRUE(t.IsFaulted());
  EXPECT_NE(ErrorText(t.Exception()).find("TcpClient"), std::string::npos);
  try {
    std::rethrow_exception(t.Exception());
  } catch (const RpcConnectionError&) {
  } catch (...) {
    ADD_FAILURE() << "not an RpcConnectionError";
  }
  auto info = std::make_shared<RpcInfoClientEngine>();
  // The rpcer folds the case of the service name itself: "tarsk.UCENTER" has to find the entry
  // "tarsk.ucenter". If it did not, the call would complete with the default instead of failing.
  info->TargetServiceName = "tarsk.UCENTER";
  EXPECT_TRUE(engine_->Rpcer()->RequestResponse(info, "Heartbeat").IsFaulted());
  engine_->Update(16);  // touches only what remains
}

// ---- against the fake gateway: a real transport under the facade
class ClientEngineGatewayTest : public ClientEngineTest {
 protected:
  template <class Pred>
  bool FramesUntil(Pred pred) {
    // Pumps frames, the main thread queue and the transports on this one thread until pred holds
    // or 5 seconds have passed. It uses engine_ without a check, so it must not be used where a
    // callback may destroy the facade.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      Engine::FrameLoop::RunFrame(0.016f);
      Platform::MainThreadQueue::Drain();
      // The transports are told that 16 ms passed in each round, although the pause below is only
      // 0.2 ms. Their time limits can therefore run out much sooner than the clock suggests.
      engine_->Update(16);
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }
  void Connect() {
    Make();
    engine_->UseRpcTcpClient({"Tarsk.UCenter"}, "127.0.0.1", gw_.Port());
    engine_->RpcTcpClient()->Connect();
    // A failed ASSERT leaves only this helper, not the test that called it, so the calling test
    // goes on after the reported failure.
    ASSERT_TRUE(FramesUntil([&] { return engine_->RpcTcpClient()->IsConnected(); }));
  }
  // Outlives the facade: TearDown resets engine_ before the fixture's members are destroyed, so
  // the transport closes while the gateway still exists.
  Testing::FakeGateway gw_;
};

TEST_F(ClientEngineGatewayTest, AStubCallIsAnsweredAndAPushReachesItsInvoker) {
  // The service is given in lower case although the contract says "Tarsk.UCenter": the gateway
  // sees the folded name.
  gw_.ReplyBy("tarsk.ucenter", "Say", [](const Testing::FakePacket& p) -> std::optional<Bytes> {
    // The envelope's field 1 is the text argument: answer it back as Token.Text.
    return p.payload;
  });
  Connect();
  auto echo = engine_->GetContainerRpc<IEcho>();
  auto reply = echo->Say("hi");
  // Waits for completion of either kind, so a failed call ends the wait at once and the next line
  // can print its error.
  ASSERT_TRUE(FramesUntil([&] { return reply.IsCompleted(); }));
  ASSERT_TRUE(reply.IsCompletedSuccessfully()) << ErrorText(reply.Exception());
  ASSERT_TRUE(reply.Result());
  EXPECT_EQ(reply.Result()->Text, "hi");

  Testing::FakePacket push;
  push.route = 0;
  push.container_type = "UCenter";
  push.method = "OnToken";
  push.payload = Platform::ProtoEncode(Token{std::string("pushed")});
  gw_.Push(push);
  ASSERT_TRUE(FramesUntil([&] { return !Journal().empty(); }));
  EXPECT_EQ(Journal(), std::vector<std::string>{"later:pushed"});
}

TEST_F(ClientEngineGatewayTest, CloseInsideTheTransportsOwnCallbacksIsSafeAndFailsWhatIsPending) {
  gw_.NoReply("tarsk.ucenter", "Say");
  Connect();
  auto pending = engine_->GetContainerRpc<IEcho>()->Say("wait");
  // Makes sure the request has arrived at the gateway, so the call is truly waiting for an answer
  // when the push closes the transport.
  ASSERT_TRUE(FramesUntil([&] { return gw_.FrameCount() == 1; }));

  // A push handler closes and replaces the transport that delivers it.
  Testing::FakePacket push;
  push.container_type = "UCenter";
  push.method = "OnClose";
  gw_.Push(push);
  ASSERT_TRUE(FramesUntil([&] { return !Journal().empty(); }));
  EXPECT_TRUE(pending.IsFaulted());  // at once, not with the next sweep
  EXPECT_NE(ErrorText(pending.Exception()).find("TcpClient"), std::string::npos);

  // ActionSocketClosed closes the facade from inside the transport's close path.
  engine_->UseRpcTcpClient({"Tarsk.UCenter"}, "127.0.0.1", gw_.Port());
  bool closed = false;
  // Set before Connect, and on the new transport: the callback belongs to one transport and is not
  // carried over when it is replaced.
  engine_->RpcTcpClient()->ActionSocketClosed = [&] {
    engine_->Close();
    closed = true;
  };
  engine_->RpcTcpClient()->Connect();
  // The null check comes first, because the callback above closes the facade and leaves no TCP
  // transport. An early close then ends in a timeout instead of a null dereference.
  ASSERT_TRUE(FramesUntil([&] { return engine_->RpcTcpClient() && engine_->RpcTcpClient()->IsConnected(); }));
  gw_.CloseConnection();
  ASSERT_TRUE(FramesUntil([&] { return closed; }));
  EXPECT_FALSE(engine_->RpcTcpClient());
  // Gives the facade at least one Update after the callback has returned, which is when the
  // dropped transport is destroyed.
  engine_->Update(16);
}

// A proxy the logic keeps after the facade is gone: its calls fail clearly, with or without a
// transport assigned, and a call pending when the facade went fails with it.
TEST_F(ClientEngineGatewayTest, AProxyKeptPastTheFacadeFailsItsCalls) {
  gw_.NoReply("tarsk.ucenter", "Say");
  Connect();
  auto echo = engine_->GetContainerRpc<IEcho>();
  auto pending = echo->Say("wait");
  ASSERT_TRUE(FramesUntil([&] { return gw_.FrameCount() == 1; }));
  // Destroys the facade with one call still unanswered, while the proxy keeps its own share of the
  // rpcer.
  engine_.reset();
  Platform::MainThreadQueue::Drain();
  EXPECT_TRUE(pending.IsFaulted());
  for (const char* text : {"after", ""}) {
    Task<std::shared_ptr<Token>> t = echo->Say(text);
    // ASSERT and not EXPECT, because rethrowing below requires a task that holds an exception.
    ASSERT_TRUE(t.IsFaulted());
    EXPECT_THROW(std::rethrow_exception(t.Exception()), RpcConnectionError);
  }
}

// The logic destroys the facade from inside a push it delivers; a call pending on it fails.
TEST_F(ClientEngineGatewayTest, APushHandlerMayDestroyTheFacade) {
  gw_.NoReply("tarsk.ucenter", "Say");
  Connect();
  auto pending = engine_->GetContainerRpc<IEcho>()->Say("wait");
  ASSERT_TRUE(FramesUntil([&] { return gw_.FrameCount() == 1; }));
  // Points to the fixture's own pointer, so the reset in the handler leaves engine_ null. The loop
  // below uses that as its end condition.
  UCenterInvokers::owner = &engine_;
  Testing::FakePacket push;
  push.container_type = "UCenter";
  push.method = "OnDrop";
  gw_.Push(push);
  gw_.Push(push);  // a second push in the same read must not reach the gone facade
  // A loop by hand, because FramesUntil would call Update on the destroyed facade. engine_ is
  // checked again before Update, as the frame or the drain in the same round may have run the
  // handler.
  for (int i = 0; i < 20000 && engine_; ++i) {
    Engine::FrameLoop::RunFrame(0.016f);
    Platform::MainThreadQueue::Drain();
    if (engine_) engine_->Update(16);
  }
  ASSERT_FALSE(engine_);
  // Keeps pumping without a facade, so that a late delivery of the second push would show up as
  // another journal entry or a crash.
  for (int i = 0; i < 10; ++i) {
    Engine::FrameLoop::RunFrame(0.016f);
    Platform::MainThreadQueue::Drain();
  }
  EXPECT_EQ(Journal(), std::vector<std::string>{"dropped in push"});
  EXPECT_TRUE(pending.IsFaulted());
}

// The logic destroys the facade from inside the transport's close callback.
TEST_F(ClientEngineGatewayTest, TheCloseCallbackMayDestroyTheFacade) {
  Connect();
  // The callback is stored in the transport that the reset takes down, so the reset is its last
  // step and nothing captured is used afterwards.
  engine_->RpcTcpClient()->ActionSocketClosed = [this] { engine_.reset(); };
  gw_.CloseConnection();
  for (int i = 0; i < 20000 && engine_; ++i) {
    Engine::FrameLoop::RunFrame(0.016f);
    Platform::MainThreadQueue::Drain();
    if (engine_) engine_->Update(16);
  }
  ASSERT_FALSE(engine_);
  // There is nothing left to compare; these frames only have to run without touching the destroyed
  // facade or transport.
  for (int i = 0; i < 10; ++i) {
    Engine::FrameLoop::RunFrame(0.016f);
    Platform::MainThreadQueue::Drain();
  }
}

// Addresses that cannot be reached or are not addresses: the call ends (a failure, or for a
// WebSocket that never opened the logged default), never a crash or a hang.
TEST_F(ClientEngineTest, BadAddressesEndTheirCalls) {
  struct Case {
    // Also decides the expected outcome: names starting with "websocket" may complete with a
    // default, all others must fault. A new case has to be named accordingly.
    const char* name;
    std::function<void(ClientEngine&)> use;
  };
  const Case cases[] = {
      {"tcp port past 65535", [](ClientEngine& e) { e.UseRpcTcpClient({"Tarsk.UCenter"}, "127.0.0.1", 70000); }},
      {"tcp negative port, empty host", [](ClientEngine& e) { e.UseRpcTcpClient({"Tarsk.UCenter"}, "", -1); }},
      {"kcp port past 65535", [](ClientEngine& e) { e.UseRpcKcpClient({"Tarsk.UCenter"}, "127.0.0.1", 70000); }},
      {"kcp empty host", [](ClientEngine& e) { e.UseRpcKcpClient({"Tarsk.UCenter"}, "", 0); }},
      {"websocket empty url", [](ClientEngine& e) { e.UseRpcWebSocketClient({"Tarsk.UCenter"}, ""); }},
      {"websocket not a url", [](ClientEngine& e) { e.UseRpcWebSocketClient({"Tarsk.UCenter"}, "ws://[::"); }},
      {"http empty url", [](ClientEngine& e) { e.UseRpcHttpClient({"Tarsk.UCenter"}, ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make();
    c.use(*engine_);
    try {
      // Only the transport chosen by the case exists and the other getters return null. HTTP needs
      // no Connect, so its case passes straight through.
      if (auto* t = engine_->RpcTcpClient()) t->Connect();
      if (auto* k = engine_->RpcKcpClient()) k->Connect();
      if (auto* w = engine_->RpcWebSocketClient()) w->Connect();
    } catch (const std::exception&) {
      // refused at once: fine
    }
    // The proxy is a temporary that is gone after this statement; the pending task does not need
    // it.
    auto t = engine_->GetContainerRpc<IEcho>()->Say("x");
    // 400 rounds of 16 ms add up to 6400 ms of transport time, beyond the transports' larger limit
    // of 5000, so a call that waits for that limit can still end within the loop.
    for (int i = 0; i < 400 && !t.IsCompleted(); ++i) {
      Engine::FrameLoop::RunFrame(0.016f);
      Platform::MainThreadQueue::Drain();
      engine_->Update(16);
    }
    EXPECT_TRUE(std::string(c.name).starts_with("websocket") ? t.IsCompleted() : t.IsFaulted());
    // Done in each round, so that the next Make() does not build a facade beside this one. The
    // drain then runs whatever the destruction posted before the next case starts.
    engine_.reset();
    Platform::MainThreadQueue::Drain();
  }
}

}  // namespace FacadeTestNs
