#pragma once
// IRpcer: the RPC caller that generated stubs and component proxies call.
//
//   co_await rpcer.RequestResponse(info, "SendPrivateMsg", msg);                     // one-way
//   auto r = co_await rpcer.RequestResponse<std::shared_ptr<GuestAccessResponse>>(
//       info, "GuestAccessRequest", guest_info, client_ip);                         // with reply
//
// The front ends pack 1..9 arguments in order into a SerializeObj envelope (none for zero
// arguments) and call the implementation's Request / RequestReply. A reply is decoded with
// the serializer the transport used; a reply with no value (no transport for the service,
// no connection) gives the default of the result type (none for a record handle).
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/serializer/serializer.h"
#include "platform/task/task.h"
#include "rpc/config.h"
#include "rpc/rpc_types.h"
#include "rpc/serialize_obj.h"

namespace Tarsk {

// What a transport hands back for a call with reply.
struct RpcReply {
  bool HasValue = false;  // clear: nothing to decode, the call yields the default result
  Tarsk::SerializerType SerializerType = Tarsk::SerializerType::Protobuf;
  std::optional<Platform::Bytes> Data;  // the result message (Protobuf) or JSON text
};

// Decodes a reply into T: a record handle, a record, or a plain value (field 1 under
// Protobuf, the JSON value itself under JSON).
template <class T>
T DecodeRpcReply(Tarsk::SerializerType serializer, const std::optional<Platform::Bytes>& data) {
  if (!data) return T{};
  switch (serializer) {
    case SerializerType::Protobuf: return Platform::ProtoDecode<T>(*data);
    case SerializerType::Json: return Platform::JsonDecode<T>(std::span<const std::uint8_t>(*data));
  }
  return T{};
}
template <class T>
T DecodeRpcReply(const RpcReply& reply) {
  if (!reply.HasValue) return T{};
  return DecodeRpcReply<T>(reply.SerializerType, reply.Data);
}

class IRpcer {
 public:
  virtual ~IRpcer() = default;

  // TResult = void: a one-way call; otherwise a call that awaits a reply of TResult.
  template <class TResult = void, class... Args>
    requires(sizeof...(Args) <= 9)
  Platform::Task<TResult> RequestResponse(std::shared_ptr<IRpcInfo> rpcinfo, std::string method_name,
                                          Args&&... args) {
    std::shared_ptr<SerializeObj<>> so;
    if constexpr (sizeof...(Args) > 0)
      so = std::make_shared<SerializeObj<std::decay_t<Args>...>>(std::forward<Args>(args)...);
    if constexpr (std::is_void_v<TResult>) {
      return Request(std::move(rpcinfo), method_name, std::move(so));
    } else {
      return DecodeReply<TResult>(RequestReply(std::move(rpcinfo), method_name, std::move(so)));
    }
  }

  // The one-way form; the task is the transport's or already complete.
  virtual Platform::Task<> Request(std::shared_ptr<IRpcInfo> rpcinfo, const std::string& method_name,
                                   std::shared_ptr<SerializeObj<>> so) = 0;
  // The form with reply; the transport's raw reply, or one without value.
  virtual Platform::Task<RpcReply> RequestReply(std::shared_ptr<IRpcInfo> rpcinfo,
                                                const std::string& method_name,
                                                std::shared_ptr<SerializeObj<>> so) = 0;

 private:
  template <class TResult>
  static Platform::Task<TResult> DecodeReply(Platform::Task<RpcReply> reply) {
    co_return DecodeRpcReply<TResult>(co_await reply);
  }
};

}  // namespace Tarsk
