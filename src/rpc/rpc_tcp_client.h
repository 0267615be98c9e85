#pragma once
// RpcTcpClient: remote calls over one TCP connection, with tickets.
//
// A call with reply takes a ticket (1..65535; freed tickets are reused oldest first) and waits in
// the pending table until the packet with that ticket comes back, then its payload is decoded
// by the serializer configured at that moment. Update(tm) ages every pending call by tm and
// fails those older than Timeout with Platform::TimeoutError ("Timeout"). A packet with ticket 0
// is a server push, handed to the IClient by route. Calls still pending when the connection
// closes, or when the transport itself goes away, fail at once with RpcConnectionError.
//
// The socket component lives on a child "NetworkTcpClient" of the scene object "Tarsk" and stays
// there; all of this runs on the main thread, replies inside that component's Update.
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "engine/log.h"
#include "engine/object.h"
#include "platform/serializer/serializer.h"
#include "platform/task/task.h"
#include "rpc/i_client.h"
#include "rpc/network_client/network_client_tcp.h"
#include "rpc/protobuf_helper.h"
#include "rpc/rpc_data.h"
#include "rpc/rpc_types.h"
#include "rpc/serialize_obj.h"

namespace Tarsk {

// A call that can no longer be answered: its connection closed or its transport was dropped.
class RpcConnectionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RpcTcpClientTask {
  float Tm = 0;  // age: the sum of the sweeps' elapsed times since registration
  Platform::TaskCompletionSource<RpcData> Tcs;
};

class RpcTcpClient {
 public:
  static constexpr float Timeout = 5000.0f;

  // Builds the transport and its socket component, unconnected. client must outlive it.
  RpcTcpClient(IClient* client, std::string host, int port);
  // Fails what is still pending and disconnects the socket component.
  ~RpcTcpClient();
  RpcTcpClient(const RpcTcpClient&) = delete;
  RpcTcpClient& operator=(const RpcTcpClient&) = delete;

  bool IsConnected() const;
  void Connect();
  void Close();
  // The time-out sweep.
  void Update(float tm);

  // A one-way call: completed at once (also when not connected). Serializer errors are thrown.
  Platform::Task<> Request(const RpcInfoClientEngine& rpcinfo, const std::string& method_name,
                           const SerializeObj<>* so);
  template <class T>
  Platform::Task<T> RequestResponse(const RpcInfoClientEngine& rpcinfo, std::string method_name,
                                    const SerializeObj<>* so);

  // Bound to the socket component.
  void OnSocketBinary(std::span<const std::uint8_t> data, int index, int len);
  void OnSocketConnected();
  void OnSocketClosed();
  void OnSocketError();

  std::uint16_t GenTicket();
  void FreeTicket(std::uint16_t ticket);

  // Pending tickets in table order (tests, diagnostics).
  std::vector<std::uint16_t> PendingTickets() const;
  std::size_t PendingCount() const noexcept { return map_task_.size(); }
  const std::deque<std::uint16_t>& QueFreeTicket() const noexcept { return que_free_ticket_; }
  std::uint16_t MaxTicket() const noexcept { return max_ticket_; }

  std::function<void()> ActionSocketConnected;
  std::function<void()> ActionSocketClosed;
  std::function<void()> ActionSocketError;
  Engine::Handle<NetworkClientTcp> MbTcpClient;
  std::string Host;
  int Port = 0;
  IClient* Client = nullptr;

 private:
  struct Pending {
    std::uint16_t ticket;
    RpcTcpClientTask task;
  };
  // Packs a call into scratch_; returns the packed bytes.
  std::span<const std::uint8_t> BuildPacket(const RpcInfoClientEngine& rpcinfo, const std::string& method_name,
                                            const SerializeObj<>* so, std::uint16_t ticket, bool has_result);
  SerializerType CurrentSerializer() const;
  Platform::Task<RpcData> Register(std::uint16_t ticket);
  void FailAllPending(const std::string& why);
  template <class T>
  T DecodeReply(const RpcData& reply) const;

  // Insertion-ordered pending table with a ticket index.
  std::list<Pending> map_task_;
  std::unordered_map<std::uint16_t, std::list<Pending>::iterator> index_;
  std::deque<std::uint16_t> que_free_ticket_;
  std::uint16_t max_ticket_ = 0;
  Platform::Bytes scratch_;
};

template <class T>
T RpcTcpClient::DecodeReply(const RpcData& reply) const {
  switch (CurrentSerializer()) {
    case SerializerType::Json:
      if (!reply.MethodData) return T{};
      return Platform::JsonDecode<T>(std::span<const std::uint8_t>(*reply.MethodData));
    case SerializerType::Protobuf:
      if (!reply.MethodData) return T{};
      return ProtobufHelper::FromBytes<T>(*reply.MethodData);
  }
  return T{};
}

template <class T>
Platform::Task<T> RpcTcpClient::RequestResponse(const RpcInfoClientEngine& rpcinfo, std::string method_name,
                                                const SerializeObj<>* so) {
  NetworkClientTcp* mb = MbTcpClient.Get();
  if (!mb) {
    Engine::Debug::LogError("Request前先建立Tcp连接！");
    co_return T{};
  }
  const std::uint16_t ticket = GenTicket();
  Platform::Task<RpcData> wait;
  try {
    mb->Send(BuildPacket(rpcinfo, method_name, so, ticket, true));
    wait = Register(ticket);
  } catch (...) {
    FreeTicket(ticket);  // nothing was registered: the ticket is free again
    throw;
  }
  RpcData reply = co_await wait;
  co_return DecodeReply<T>(reply);
}

}  // namespace Tarsk
