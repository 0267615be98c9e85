/*
 * Builds the client's RPC facade from the type records of the given modules and routes calls and
 * pushes through it. The constructor scans the records into registries keyed by name, and only
 * then makes the caller that outgoing proxies share. Outgoing calls start from a caller factory,
 * which gets a description of the target; incoming pushes enter the two dispatch methods, which
 * find an observer and its invoker by name. A transport that is replaced or closed is retired
 * rather than destroyed, because a push it delivers may still be on the stack; the dispatch count
 * tells when it can go.
 */
#include "rpc/facade/client_engine.h"

#include <utility>

#include "engine/log.h"
#include "engine/simple_name.h"
#include "entity/register/declarations.h"
#include "entity/register/registration_scan.h"
#include "entity/scene.h"
#include "platform/task/main_thread_queue.h"
#include "rpc/facade/rpcer_client_engine.h"
#include "rpc/rpc_errors.h"

namespace Tarsk {

// The registration scan: reads the records, makes instances through their factories and casts
// them along the base and interface links the records declare.
class ClientEngine::Scan {
 public:
  // Takes the records from the engine's modules, so modules_ must be filled before a Scan is made
  // and stay unchanged while it runs.
  explicit Scan(ClientEngine& engine) : engine_(engine) {
    for (const auto& m : engine.modules_) records_.push_back(&m.Record());
  }

  // Works in two passes. The first stores observers and invokers separately, the second joins them
  // by name, since an invoke helper may come later in the scan than the observer it serves. An
  // error leaves as an exception through the engine's constructor.
  void Run() {
    std::vector<const Platform::TypeRecord*> types;
    types.reserve(1000);
    for (const auto* m : records_)
      for (const auto& t : m->Types()) types.push_back(&t);
    Engine::Debug::Log("类型总数量： " + std::to_string(types.size()) + " ~~~~~~~~~~~~~");

    for (const RegisteredClass& c : ScanRegistrations(records_)) {
      const Platform::TypeRecord& type = *c.Type;
      // Helpers and factories are declared on the class itself, observers on the interfaces it
      // implements, hence the two loops.
      for (const auto& declaration : type.Attributes()) OwnDeclaration(c, *declaration);
      for (const Platform::TypeRecord* i : InterfacesOf(c)) {
        for (const auto& declaration : i->Attributes()) {
          if (const auto* a = dynamic_cast<const ContainerRpcObserverAttribute*>(declaration.get())) {
            ContainerObserverRpcInfo info;
            // The observer is made once and receives the engine while that is still being
            // constructed: the configuration and event context are set, but rpcer_ is not. Its
            // constructor may keep the pointer but must not ask for RPC proxies yet. A later class
            // for the same container type replaces this one.
            info.Instance = Make<IContainerRpcObserver>(c, "the observer of container type " + a->ContainerType,
                                                        &engine_);
            engine_.container_observers_.InsertOrAssign(a->ContainerType, std::move(info));
          } else if (const auto* b = dynamic_cast<const ComponentRpcObserverAttribute*>(declaration.get())) {
            // There is no instance to make here: the component found in the scene at dispatch is
            // the receiver. The entry only marks the name as observed until the second pass fills
            // in its invokers.
            engine_.entity_observers_.InsertOrAssign(b->ComponentName, EntityObserverRpcInfo{});
          }
        }
      }
    }
    Engine::Debug::Log("注册完成！");

    // Each observed container type must have invokers, so a missing helper stops construction
    // instead of showing up at the first push. Invokers without an observer are not an error; they
    // go away with the Scan.
    for (auto& [container_type, info] : engine_.container_observers_) {
      auto it = container_invokers_.find(container_type);
      if (it == container_invokers_.end())
        throw ClientEngineError("ClientEngine: the observer of container type " + container_type +
                                " has no invokers (no class declares "
                                "RegisterContainerRpcObserverInvokeHelperAttribute(\"" +
                                container_type + "\"))");
      // Copies the map, because the Scan and its own maps are gone once the constructor has moved
      // on.
      info.MapMethod = it->second;
    }
    // The same join for components, with the component name as the key.
    for (auto& [component_name, info] : engine_.entity_observers_) {
      auto it = component_invokers_.find(component_name);
      if (it == component_invokers_.end())
        throw ClientEngineError("ClientEngine: the observer of component " + component_name +
                                " has no invokers (no class declares "
                                "RegisterComponentRpcObserverInvokeHelperAttribute(\"" +
                                component_name + "\"))");
      info.MapMethod = it->second;
    }
  }

 private:
  // Sorts one declaration by its dynamic type. The first matching branch takes it, and a
  // declaration of another type is passed over without a message. Storing under a name already
  // present replaces the earlier entry, so the order of the scan decides between duplicates.
  void OwnDeclaration(const RegisteredClass& c, const Platform::Attribute& declaration) {
    const Platform::TypeRecord& type = *c.Type;
    if (const auto* a = dynamic_cast<const RegisterContainerRpcObserverInvokeHelperAttribute*>(&declaration)) {
      container_invokers_.InsertOrAssign(
          a->ContainerType, Bind<ContainerObserverInvokeSignature>(c, "container type " + a->ContainerType));
    } else if (const auto* b = dynamic_cast<const RegisterComponentRpcObserverInvokeHelperAttribute*>(&declaration)) {
      component_invokers_.InsertOrAssign(
          b->ComponentName, Bind<ComponentObserverInvokeSignature>(c, "component " + b->ComponentName));
    } else if (dynamic_cast<const RegisterComponentStateFactoryAttribute*>(&declaration)) {
      auto factory = Make<ComponentStateFactory>(c, "a ComponentStateFactory");
      const std::string name = factory->GetName();
      // An empty name is logged and does not stop the scan; the factory is still stored under it.
      if (name.empty()) Engine::Debug::LogError("RegisterComponentStateFactory2 Error，factory.GetName()==null！");
      engine_.state_factories_.InsertOrAssign(name, factory);
      // Both maps share one factory object, which can then be found by either of its two names.
      engine_.state_factories2_.InsertOrAssign(factory->GetName2(), factory);
    } else if (dynamic_cast<const RegisterContainerRpcCallerFactoryAttribute*>(&declaration)) {
      auto factory = Make<ContainerRpcCallerFactory>(c, "a ContainerRpcCallerFactory");
      const std::string name = factory->GetName();
      if (name.empty()) Engine::Debug::LogError("RegisterContainerRpcCallerFactory Error，factory.GetName()==null！");
      engine_.container_caller_factories_.InsertOrAssign(name, factory);
    } else if (dynamic_cast<const RegisterComponentRpcCallerFactoryAttribute*>(&declaration)) {
      auto factory = Make<ComponentRpcCallerFactory>(c, "a ComponentRpcCallerFactory");
      const std::string name = factory->GetName();
      if (name.empty()) Engine::Debug::LogError("RegisterComponentRpcCallerFactory Error，factory.GetName()==null！");
      engine_.entity_caller_factories_.InsertOrAssign(name, factory);
    } else if (const auto* d = dynamic_cast<const ComponentImplDeclaration*>(&declaration)) {
      // The maker is a callable that can be empty, and calling it then would give an error that
      // does not name the class.
      if (!d->MakeFactory)
        throw ClientEngineError("ClientEngine: the component class " + type.Name() +
                                " carries a ComponentImplDeclaration without a factory maker (declare it with "
                                "TARSK_COMPONENT_IMPL and DeclareType)");
      engine_.RegisterComponentFactory(d->MakeFactory());
    }
  }

  // Asks the modules in their given order, and the first that knows the id wins. Null means that
  // none of them declares the type, which callers treat as the end of a path.
  const Platform::TypeRecord* FindType(const std::string& type_id) const {
    for (const auto* m : records_)
      if (const auto* t = m->FindTypeById(type_id)) return t;
    return nullptr;
  }

  // The implemented interfaces of the class and of its base classes, each once, in order.
  std::vector<const Platform::TypeRecord*> InterfacesOf(const RegisteredClass& c) const {
    std::vector<const Platform::TypeRecord*> out;
    auto add = [&](const Platform::TypeRecord* i) {
      // Compares record addresses, which works because FindType gives the same record for the same
      // id. Interfaces without a record arrive as null and are left out.
      if (i && std::find(out.begin(), out.end(), i) == out.end()) out.push_back(i);
    };
    for (const auto* i : c.Interfaces) add(i);
    int depth = 0;
    // Climbs one base at a time and adds the interfaces of each. With C derived from B and B from
    // A, the first round adds those of B, the second those of A. A base without a record ends the
    // climb, and the limit of 64 stops a chain that loops back on itself.
    for (const Platform::TypeRecord* t = c.Type; t && t->Base() && depth < 64; ++depth) {
      t = FindType(t->Base()->TypeId);
      if (t)
        for (const auto& link : t->Interfaces()) add(FindType(link.TypeId));
    }
    return out;
  }

  // p (an instance of type) seen as the type tagged target, along base and interface links.
  std::shared_ptr<void> CastUp(const Platform::TypeRecord& type, const std::shared_ptr<void>& p,
                               const std::string& target, int depth) const {
    // Depth-first search, the base before the interfaces. A void pointer carries no type, and a
    // base or interface may lie at another address inside the object, so the pointer has to pass
    // through the cast of each link on the way; it cannot be reinterpreted in one jump.
    if (type.TypeId() == target) return p;
    // Ends the search in records whose links form a circle.
    if (depth > 64) return nullptr;
    auto follow = [&](const Platform::TypeLinkRecord& link) -> std::shared_ptr<void> {
      std::shared_ptr<void> q = link.Cast(p);
      // Checked before the record is looked up, so the target itself needs no record in the
      // modules.
      if (link.TypeId == target) return q;
      const Platform::TypeRecord* next = FindType(link.TypeId);
      return next ? CastUp(*next, q, target, depth + 1) : nullptr;
    };
    // Null from a link only means that the target is not on that path, so the next link is tried.
    if (type.Base())
      if (auto q = follow(*type.Base())) return q;
    for (const auto& link : type.Interfaces())
      if (auto q = follow(link)) return q;
    return nullptr;
  }

  // Makes an instance of the class through the factory whose parameters match Args exactly and
  // returns it as As. The argument types form the lookup key, so no implicit conversions apply:
  // &engine_ looks for a factory taking ClientEngine*, and no arguments look for the default one.
  // The role serves only the error text.
  template <class As, class... Args>
  std::shared_ptr<As> Make(const RegisteredClass& c, const std::string& role, Args... args) const {
    const Platform::TypeRecord& type = *c.Type;
    const std::string tag = Platform::ParameterTag<Args...>();
    const Platform::FactoryRecord* factory = type.FindFactory(tag);
    if (!factory)
      throw ClientEngineError("ClientEngine: " + type.Name() + " (" + role + ") has no factory taking (" + tag + ")");
    using Sig = std::shared_ptr<void>(Args...);
    // The factory was found by a text tag; this cast checks that the stored callable really has
    // that signature before it is called.
    const auto* typed = dynamic_cast<const Platform::detail::TypedCallable<Sig>*>(factory->Callable.get());
    if (!typed) throw ClientEngineError("ClientEngine: the factory (" + tag + ") of " + type.Name() + " is malformed");
    std::shared_ptr<void> made = typed->fn(args...);
    std::shared_ptr<void> as = CastUp(type, made, Platform::TypeTag<As>(), 0);
    if (!as)
      throw ClientEngineError("ClientEngine: " + type.Name() + " (" + role + ") is no " + Engine::SimpleName<As>() +
                              " by its record's base and interfaces");
    // The aliasing constructor: the result owns the object through made but points at its As part.
    // The static_cast is valid only because CastUp ended at exactly that type.
    return std::shared_ptr<As>(made, static_cast<As*>(as.get()));
  }

  // Every operation of the invoke helper, keyed by name; each must have the invoke signature.
  template <class Sig>
  Platform::OrderedMap<std::string, std::function<Sig>> Bind(const RegisteredClass& c, const std::string& role) const {
    Platform::OrderedMap<std::string, std::function<Sig>> methods;
    // The tag and the stored callable must both match. One operation with another signature fails
    // the whole scan, so an invoke helper may declare nothing but invokers. The tag also lets the
    // message show the actual signature beside the wanted one.
    const std::string want = Platform::SignatureTag<Sig>();
    for (const Platform::OperationRecord& op : c.Type->Operations()) {
      const auto* typed = dynamic_cast<const Platform::detail::TypedCallable<Sig>*>(op.Callable.get());
      if (op.Tag != want || !typed)
        throw ClientEngineError("ClientEngine: the invoke operation " + op.Name + " of " + c.Type->Name() + " (" +
                                role + ") is " + op.Tag + ", not " + want);
      methods.InsertOrAssign(op.Name, typed->fn);
    }
    return methods;
  }

  ClientEngine& engine_;
  std::vector<const Platform::ModuleRecord*> records_;
  // The outer key is the container type or component name, the inner one the method name that a
  // push carries.
  Platform::OrderedMap<std::string, Platform::OrderedMap<std::string, ContainerObserverInvoker>> container_invokers_;
  Platform::OrderedMap<std::string, Platform::OrderedMap<std::string, ComponentObserverInvoker>> component_invokers_;
};

ClientEngine::ClientEngine(std::shared_ptr<Tarsk::EventContext> event_context, std::vector<Platform::Module> list_ass,
                           std::shared_ptr<Tarsk::Config> config)
    : config_(std::move(config)), event_context_(std::move(event_context)) {
  // Empty module handles are dropped here, so the scan can read a record from each one that is
  // left.
  for (auto& m : list_ass)
    if (m) modules_.push_back(std::move(m));
  sb_.reserve(256);
  // Must follow the filling of modules_ and come before the caller is made. If it throws, no
  // engine exists and the destructor does not run.
  Scan(*this).Run();
  // The caller gets a plain pointer to this engine and is shared with the proxies, which may live
  // longer; the destructor therefore has to clear that pointer.
  rpcer_ = std::make_shared<RpcerClientEngine>(this);
  Engine::Debug::Log("ClientEngine初始化完成！");
}

ClientEngine::~ClientEngine() {
  // Proxies the logic still holds keep the caller: their calls fail from now on.
  if (auto* caller = dynamic_cast<RpcerClientEngine*>(rpcer_.get())) caller->Client = nullptr;
  // A count above zero means that a DispatchScope further up the stack still refers to the
  // integer, which lives on the heap so that it can outlast this object.
  if (*dispatching_ > 0) {
    // Destroyed from inside a push: the transport delivering it is still on the stack. The
    // transports (failing what is pending now) and the dispatch count wait for the main-thread
    // queue; no push reaches this facade any more.
    Retire(web_socket_, WebSocketClientKey);
    Retire(tcp_, TcpClientKey);
    Retire(kcp_, KcpClientKey);
    Retire(http_, HttpClientKey);
    // Clears the back pointer inside each retired transport, both those retired just now and those
    // waiting from before, so that they no longer reach the destroyed engine.
    for (Retired& r : retired_) *r.client = nullptr;
    struct Left {
      std::vector<Retired> transports;
      std::unique_ptr<int> dispatching;
      std::vector<Platform::Module> modules;  // the running handler's code
    };
    // Takes over all that the code on the stack still needs. The holder is shared because it
    // contains a unique_ptr and could not be copied along with the lambda otherwise.
    auto left = std::make_shared<Left>(Left{std::move(retired_), std::move(dispatching_), std::move(modules_)});
    // The task does nothing when it runs. Its purpose is to own the holder, which is freed when
    // the queue lets go of the task.
    Platform::MainThreadQueue::Post([left] {});
    return;
  }
  // Transports first: they fail what is pending and may still name this facade.
  web_socket_.reset();
  tcp_.reset();
  kcp_.reset();
  http_.reset();
  // Cleared by hand so that the replaced transports are also gone before the members of the engine
  // are destroyed.
  retired_.clear();
}

void ClientEngine::Update(float tm) {
  // Update can be called from inside a handler; the count is then above zero and the retired
  // transports wait for a later call.
  if (*dispatching_ == 0) retired_.clear();
  // A push delivered during this call may replace the transport. The old object then moves to
  // retired_ and stays alive until its Update has returned. The HTTP transport has no step here.
  if (tcp_) tcp_->Update(tm);
  if (kcp_) kcp_->Update(tm);
  if (web_socket_) web_socket_->Update(tm);
}

// Maps each service name, in lower case, to the key of its transport. Only A to Z are folded,
// whatever the locale. A later assignment wins: "Hall" given to TCP and then "HALL" to KCP leaves
// "hall" on KCP. Services from earlier calls stay, so giving TCP first "a" and then "b" leaves
// both on TCP.
void ClientEngine::AssignServices(const std::vector<std::string>& target_services, const char* key) {
  for (const auto& service : target_services) {
    std::string lower = service;
    for (char& ch : lower)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    target_services_.InsertOrAssign(lower, key);
  }
}

// Moves a transport out of its slot into retired_, which keeps the object alive while a push may
// still be running in it. The slot is empty afterwards; an empty slot is left as it is.
template <class T>
void ClientEngine::Retire(std::unique_ptr<T>& transport, const char* key) {
  if (!transport) return;
  // Only a transport type that has FailPending gets the call; for the others this line compiles to
  // nothing. Calls still waiting for a reply then end with an error instead of waiting for a
  // transport that is no longer in use.
  if constexpr (requires { transport->FailPending(std::string()); })
    transport->FailPending(std::string("ClientEngine: the transport ") + key + " was dropped");
  // Taken before the move. The address stays valid because only the ownership moves, not the
  // object.
  IClient** client = &transport->Client;
  retired_.push_back({std::shared_ptr<T>(std::move(transport)), client});
}

// The old transport is retired before the new one is made. A plain assignment would destroy it at
// once, even when this is called from a handler that the old transport is running. The three
// methods below keep the same order.
void ClientEngine::UseRpcHttpClient(const std::vector<std::string>& target_services, const std::string& url) {
  AssignServices(target_services, HttpClientKey);
  Retire(http_, HttpClientKey);
  http_ = std::make_unique<Tarsk::RpcHttpClient>(this, url);
}
void ClientEngine::UseRpcWebSocketClient(const std::vector<std::string>& target_services, const std::string& url) {
  AssignServices(target_services, WebSocketClientKey);
  Retire(web_socket_, WebSocketClientKey);
  web_socket_ = std::make_unique<Tarsk::RpcWebSocketClient>(this, url);
}
void ClientEngine::UseRpcTcpClient(const std::vector<std::string>& target_services, const std::string& host,
                                   int port) {
  AssignServices(target_services, TcpClientKey);
  Retire(tcp_, TcpClientKey);
  tcp_ = std::make_unique<Tarsk::RpcTcpClient>(this, host, port);
}
void ClientEngine::UseRpcKcpClient(const std::vector<std::string>& target_services, const std::string& host,
                                   int port) {
  AssignServices(target_services, KcpClientKey);
  Retire(kcp_, KcpClientKey);
  kcp_ = std::make_unique<Tarsk::RpcKcpClient>(this, host, port);
}

// The name is compared as given while the keys were stored in lower case, so callers pass lower
// case: "hall" is found where "Hall" was assigned. An empty result means that no transport was
// chosen for the service.
std::optional<std::string> ClientEngine::GetTargetServiceRpcClient(const std::string& target_service) const {
  auto it = target_services_.find(target_service);
  if (it == target_services_.end()) return std::nullopt;
  return it->second;
}

// Called by the scan for component classes. A null factory counts as one with an empty name: it is
// logged and still stored. The name is read first, because the pointer is moved away in the last
// line.
void ClientEngine::RegisterComponentFactory(std::shared_ptr<ComponentFactory> factory) {
  const std::string name = factory ? factory->GetName() : std::string();
  if (name.empty()) Engine::Debug::LogError("RegisterComponentFactory Error，factory.GetName()==null！");
  component_factories_.InsertOrAssign(name, std::move(factory));
}

// Closes each connection and then retires its transport, so this can be called from a handler; the
// objects are freed by a later Update or by the destructor. The HTTP transport and the service
// assignments stay as they are.
void ClientEngine::Close() {
  if (web_socket_) web_socket_->Close();
  Retire(web_socket_, WebSocketClientKey);
  if (tcp_) tcp_->Close();
  Retire(tcp_, TcpClientKey);
  if (kcp_) kcp_->Close();
  Retire(kcp_, KcpClientKey);
}

namespace {
// Works for maps whose values are pointers: a missing name gives null, the same as a stored null.
// The pointer is returned by value, so the caller shares ownership of the factory.
template <class Map>
typename Map::mapped_type Lookup(const Map& map, const std::string& name) {
  auto it = map.find(name);
  return it == map.end() ? nullptr : it->second;
}
}  // namespace

std::shared_ptr<ComponentStateFactory> ClientEngine::GetEntityStateFactory(const std::string& name) {
  return Lookup(state_factories_, name);
}
// Searches the same factories as the method above, by the name from GetName2 instead of GetName.
std::shared_ptr<ComponentStateFactory> ClientEngine::GetEntityStateFactory2(const std::string& name) {
  return Lookup(state_factories2_, name);
}
std::shared_ptr<ComponentFactory> ClientEngine::GetComponentFactory(const std::string& name) {
  return Lookup(component_factories_, name);
}

// Makes a new proxy on each call. The factory is found by the simple name of the interface, so its
// GetName must return exactly that text. Service, state type and container type come from the
// factory's attribute, without which no proxy can be made; a failure is logged and gives null.
std::shared_ptr<IContainerRpc> ClientEngine::GetContainerRpcByType(const std::type_info& rpc_interface,
                                                                   const std::string& container_id) {
  const std::string& name = Engine::SimpleName(rpc_interface);
  std::shared_ptr<ContainerRpcCallerFactory> factory = Lookup(container_caller_factories_, name);
  if (!factory) {
    Engine::Debug::LogError("没有找到ContainerRpcCallerFactory！Name=" + name);
    return nullptr;
  }
  std::shared_ptr<const ContainerRpcAttribute> attribute = factory->GetContainerRpcAttribute();
  if (!attribute) {
    Engine::Debug::LogError("GetContainerRpc Error！ContainerRpcCallerFactory Name=" + name +
                            " 没有ContainerRpcAttribute");
    return nullptr;
  }
  auto info = std::make_shared<RpcInfoClientEngine>();
  info->IsEngine = true;
  info->ContainerOrEntity = true;
  info->TargetServiceName = attribute->ServiceName;
  info->ContainerStateType = attribute->ContainerStateType;
  info->ContainerType = attribute->ContainerType;
  // Only a stateful container is addressed by id. For another state type the given id is ignored
  // and the field keeps its default.
  if (attribute->ContainerStateType == ContainerStateType::Stateful) info->ContainerId = container_id;
  return factory->CreateContainerRpc(std::move(info), rpcer_);
}

// Here the caller supplies the container, entity and component, and the attribute adds just the
// service name. That is why a missing attribute is accepted, unlike for containers: the target
// service then keeps its default value.
std::shared_ptr<IComponentRpc> ClientEngine::GetEntityRpcByType(const std::type_info& rpc_interface,
                                                                const std::string& container_type,
                                                                const std::string& container_id,
                                                                std::int64_t entity_id,
                                                                const std::string& component_name) {
  const std::string& name = Engine::SimpleName(rpc_interface);
  std::shared_ptr<ComponentRpcCallerFactory> factory = Lookup(entity_caller_factories_, name);
  if (!factory) {
    Engine::Debug::LogError("没有找到EntityRpcCallerFactory！Name=" + name);
    return nullptr;
  }
  std::shared_ptr<const ComponentRpcAttribute> attribute = factory->GetComponentRpcAttribute();
  auto info = std::make_shared<RpcInfoClientEngine>();
  info->IsEngine = true;
  info->SourceServiceName = "Client";
  info->ContainerOrEntity = false;
  // An entity lives in one particular container, so the state type is fixed and the container id
  // is filled in whatever the attribute says.
  info->ContainerStateType = ContainerStateType::Stateful;
  if (attribute) info->TargetServiceName = attribute->ServiceName;
  info->ContainerType = container_type;
  info->ContainerId = container_id;
  info->EntityId = entity_id;
  info->ComponentName = component_name;
  return factory->CreateComponentRpc(std::move(info), rpcer_);
}

namespace {
// Counts the pushes on the stack. The destructor lowers the count on early returns and exceptions
// too, and nesting works: a push inside a push gives 2, and the count is back at 0 only after the
// outer one has ended.
struct DispatchScope {
  explicit DispatchScope(int& depth) : depth_(depth) { ++depth_; }
  ~DispatchScope() { --depth_; }
  int& depth_;  // outlives the facade when a handler destroys it (see ~ClientEngine)
};
std::int32_t SerializerOf(const std::shared_ptr<Tarsk::Config>& config) {
  // Reads the setting at each push, so a change takes effect from the next one. Without a
  // configuration the result is 1, for Protobuf.
  return static_cast<std::int32_t>(config ? config->SerializerType : SerializerType::Protobuf);
}
}  // namespace

void ClientEngine::DispatchContainerObserverRpc(const std::string& container_type, const std::string& method_name,
                                                const std::optional<Platform::Bytes>& method_data) {
  // Raised before anything else, so that a transport replaced by the handler stays alive until
  // this method returns.
  DispatchScope scope(*dispatching_);
  auto info = container_observers_.find(container_type);
  if (info == container_observers_.end()) {
    Engine::Debug::LogError("DispatchContainerObserverRpc Error！没有找到ContainerType=" + container_type +
                            " MethodName=" + method_name);
    return;
  }
  auto invoker = info->second.MapMethod.find(method_name);
  if (invoker == info->second.MapMethod.end()) {
    Engine::Debug::LogError("DispatchContainerObserverRpc Error！没有找到MethodName=" + method_name +
                            "，ContainerType=" + container_type);
    return;
  }
  // The registries do not change after construction; the invoker may drop transports (kept until
  // the next Update). A task that already succeeded needs no watcher.
  Platform::Task<> task = invoker->second(SerializerOf(config_), info->second.Instance, method_data);
  // The handler may have destroyed the engine, so from here on only the local task is used. The
  // count falls when this method returns; a task that is still running no longer holds back
  // retired transports.
  if (!task.IsCompletedSuccessfully()) Platform::Spawn(task);
}

void ClientEngine::DispatchEntityObserverRpc(const std::string& container_type, const std::string& container_id,
                                             std::int64_t entity_id, const std::string& component_name,
                                             const std::string& method_name,
                                             const std::optional<Platform::Bytes>& method_data) {
  DispatchScope scope(*dispatching_);
  // The scene key is the container type followed directly by the id, so "Room" and "42" give
  // "Room42"; entries in map_scene_ must be built the same way. The buffer is a member to reuse
  // its memory, and it is not read after the invoker starts, since a nested push would overwrite
  // it.
  sb_.clear();
  sb_.append(container_type).append(container_id);
  auto scene = map_scene_.find(sb_);
  // A scene or component that is not there gives a warning; a missing observer or method below
  // gives an error, because the registries are fixed at construction.
  if (scene == map_scene_.end() || !scene->second) {
    Engine::Debug::LogWarning("DispatchEntityObserverRpc Error！没有找到Scene=" + sb_ + "，ComponentName=" +
                              component_name + " MethodName=" + method_name);
    return;
  }
  const std::string id = std::to_string(entity_id);
  // This shared pointer keeps the component alive for the whole call, even if the handler removes
  // it from the scene.
  std::shared_ptr<Component> component = scene->second->FindComponent(entity_id, component_name);
  if (!component) {
    Engine::Debug::LogWarning("DispatchEntityObserverRpc Error！没有找到EntityId=" + id + "，ComponentName=" +
                              component_name + " MethodName=" + method_name);
    return;
  }
  auto info = entity_observers_.find(component_name);
  if (info == entity_observers_.end()) {
    Engine::Debug::LogError("DispatchEntityObserverRpc Error！没有找到ComponentName=" + component_name +
                            "，EntityId=" + id + "，MethodName=" + method_name);
    return;
  }
  auto invoker = info->second.MapMethod.find(method_name);
  if (invoker == info->second.MapMethod.end()) {
    Engine::Debug::LogError("DispatchEntityObserverRpc Error！没有找到MethodName=" + method_name + "，EntityId=" + id +
                            "，ComponentName=" + component_name);
    return;
  }
  // Component and the observer interface are separate types, so only a run-time cast can tell
  // whether this object implements both. The registry knows the component by name alone and cannot
  // answer that.
  auto observer = std::dynamic_pointer_cast<IComponentRpcObserver>(component);
  if (!observer) {
    Engine::Debug::LogError("DispatchEntityObserverRpc Error！没有找到实现接口=" + method_name + "，EntityId=" + id +
                            "，ComponentName=" + component_name);
    return;
  }
  // Missing data is passed on as an empty optional, leaving it to the invoker to tell it from data
  // of zero length.
  Platform::Task<> task = invoker->second(SerializerOf(config_), std::move(observer), method_data);
  // As with containers, a task that failed or has not finished is handed to Spawn, and no member
  // is touched after the handler has run.
  if (!task.IsCompletedSuccessfully()) Platform::Spawn(task);
}

}  // namespace Tarsk
