#pragma once
// RpcKcpClient: remote calls over one KCP connection, with the tickets of RpcCallTable.
//
// As RpcTcpClient, with these differences: its socket component is a NetworkClientKcp on a child
// "NetworkKcpClient" of the scene object "Tarsk"; each packet travels as one KCP message (no
// length prefix); a push (ticket 0) on route 0 or 1 goes to the container dispatch, on route 2 to
// the entity dispatch, and on any higher route is dropped without a line; connection events
// write no line of their own (the component logs errors), only the logic's actions run.
//
// A call with reply fails with Platform::TimeoutError ("Timeout") once older than Timeout (5000
// ms) in the sweep, with RpcCallTableFullError when all 65,535 tickets are pending, and with
// RpcConnectionError when the connection closes (Close, a bye, a time-out, a dead link) or the
// transport is dropped: no reply can come on a closed conversation. With the component gone the
// line "Request前先建立Kcp连接！" is written and nothing is sent: a one-way call completes, a call
// with reply fails with RpcConnectionError. Main thread only; replies inside the component's Update.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "engine/object.h"
#include "platform/task/task.h"
#include "rpc/i_client.h"
#include "rpc/i_rpcer.h"
#include "rpc/network_client/network_client_kcp.h"
#include "rpc/rpc_call_table.h"
#include "rpc/rpc_data.h"
#include "rpc/rpc_errors.h"
#include "rpc/rpc_types.h"
#include "rpc/serialize_obj.h"

namespace Tarsk {

// One pending call with reply: its ticket and the task of its raw reply (ages live in the table).
using RpcKcpClientTask = RpcCallTable::Call;

class RpcKcpClient {
 public:
  static constexpr float Timeout = 5000.0f;  // milliseconds

  // Builds the transport and its socket component, unconnected. client must outlive it.
  RpcKcpClient(IClient* client, std::string host, int port);
  // Fails what is still pending and disconnects the socket component.
  ~RpcKcpClient();
  RpcKcpClient(const RpcKcpClient&) = delete;
  RpcKcpClient& operator=(const RpcKcpClient&) = delete;

  bool IsConnected() const;
  void Connect();
  // Disconnects; what is pending fails at once with RpcConnectionError.
  void Close();
  // The time-out sweep; tm in milliseconds.
  void Update(float tm);

  // A one-way call: completed at once (also when not connected). Serializer errors are thrown.
  Platform::Task<> Request(const RpcInfoClientEngine& rpcinfo, const std::string& method_name,
                           const SerializeObj<>* so);
  // A call with reply, decoded into T. Serializer errors and a full ticket table fail the task.
  template <class T>
  Platform::Task<T> RequestResponse(const RpcInfoClientEngine& rpcinfo, const std::string& method_name,
                                    const SerializeObj<>* so) {
    return RpcCallTable::Decode<T>(RequestReply(rpcinfo, method_name, so));
  }
  // The same call, its reply undecoded (for IRpcer::RequestReply).
  Platform::Task<RpcReply> RequestReply(const RpcInfoClientEngine& rpcinfo, const std::string& method_name,
                                        const SerializeObj<>* so);

  std::size_t PendingCount() const noexcept { return calls_.PendingCount(); }
  std::vector<std::uint16_t> PendingTickets() const { return calls_.PendingTickets(); }

  std::function<void()> ActionSocketConnected;
  std::function<void()> ActionSocketClosed;
  std::function<void()> ActionSocketError;
  Engine::Handle<Tarsk::NetworkClientKcp> NetworkClientKcp;
  std::string Host;
  int Port = 0;
  IClient* Client = nullptr;

 private:
  // Bound to the socket component.
  void OnSocketBinary(std::span<const std::uint8_t> data, int index, int len);
  void OnSocketConnected();
  void OnSocketClosed();
  void OnSocketError();
  // Packs a call into scratch_; returns the packed bytes.
  std::span<const std::uint8_t> Pack(const RpcInfoClientEngine& rpcinfo, const std::string& method_name,
                                     const SerializeObj<>* so, std::uint16_t ticket, bool has_result);
  // The component, or none after the line of a call made without it.
  Tarsk::NetworkClientKcp* ComponentForCall();

  RpcCallTable calls_{"RpcKcpClient", Timeout};
  Platform::Bytes scratch_;
};

}  // namespace Tarsk
