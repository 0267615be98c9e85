#pragma once
// Shared vocabulary of remote calls: container kinds, packet routes and the address of a call.
#include <cstdint>
#include <string>

namespace Tarsk {

enum class ContainerStateType : std::int32_t { Stateless = 0, Stateful = 1 };

// The client sends only 0, 1 and 2; the others exist for the server side.
enum class RpcRouteType : std::uint8_t {
  ContainerStateless = 0,
  ContainerStateful = 1,
  Entity = 2,
  ContainerStatelessRequest = 3,
  ContainerStatelessResponse = 4,
  ContainerStatefulRequest = 5,
  ContainerStatefulResponse = 6,
  ContainerStatefulNotify = 7,
  ComponentRequest = 8,
  ComponentResponse = 9,
  ComponentNotify = 10,
  SessionRequest = 11,
  SessionResponse = 12,
  SessionNotify = 13,
};

// What every call address offers.
class IRpcInfo {
 public:
  virtual ~IRpcInfo() = default;
  virtual bool GetIsEngine() const = 0;
  virtual void SetIsEngine(bool value) = 0;
  virtual const std::string& GetSourceServiceName() const = 0;
  virtual void SetSourceServiceName(std::string value) = 0;
  virtual const std::string& GetTargetServiceName() const = 0;
  virtual void SetTargetServiceName(std::string value) = 0;
};

// The address of one call, filled by the client facade. The route follows from it: a container
// call to a Stateful container goes on route 1, any other container call on route 0, a
// component call on route 2 (RouteOf).
class RpcInfoClientEngine : public IRpcInfo {
 public:
  bool IsEngine = false;
  std::string SourceServiceName;  // empty for container calls, "Client" for component calls
  std::string TargetServiceName;  // "Tarsk.UCenter"; lower-cased it selects the transport
  bool ContainerOrEntity = false;  // set: a container call; clear: a component call
  Tarsk::ContainerStateType ContainerStateType = Tarsk::ContainerStateType::Stateless;
  std::string ContainerType;
  std::string ContainerId;  // empty for stateless containers
  std::int64_t EntityId = 0;
  std::string ComponentName;

  bool GetIsEngine() const override { return IsEngine; }
  void SetIsEngine(bool value) override { IsEngine = value; }
  const std::string& GetSourceServiceName() const override { return SourceServiceName; }
  void SetSourceServiceName(std::string value) override { SourceServiceName = std::move(value); }
  const std::string& GetTargetServiceName() const override { return TargetServiceName; }
  void SetTargetServiceName(std::string value) override { TargetServiceName = std::move(value); }

  RpcRouteType RouteOf() const {
    if (!ContainerOrEntity) return RpcRouteType::Entity;
    return ContainerStateType == Tarsk::ContainerStateType::Stateful ? RpcRouteType::ContainerStateful
                                                                     : RpcRouteType::ContainerStateless;
  }
};

// Marker for classes; nothing reads it.
struct ProtobufBaseTypeRegisterAttribute {};

}  // namespace Tarsk
