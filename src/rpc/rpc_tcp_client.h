#pragma once
// RpcTcpClient: remote calls over one TCP connection, with tickets.
//
// A call with reply takes a ticket from its RpcCallTable (1..65535; freed tickets are reused
// oldest first; with all of them pending the call fails at once with RpcCallTableFullError and
// nothing is sent) and waits until the packet with that ticket comes back; its payload is then
// decoded with the serializer configured when the reply arrived. Update(tm) is the time-out
// sweep: it ages every pending call by tm milliseconds and fails those older than Timeout (5000,
// five seconds) with Platform::TimeoutError ("Timeout"); see RpcCallTable for the clamping of tm.
// A call that times out before its packet left takes the packet out of the send queue. A packet
// with ticket 0 is a server push, handed to the IClient by route; a packet that does not parse
// ends the connection (the stream behind it cannot be trusted). Calls still pending
// when the connection closes, or when the transport itself goes away, fail at once with
// RpcConnectionError.
//
// The socket component lives on a child "NetworkTcpClient" of the scene object "Tarsk" and stays
// there; all of this runs on the main thread, replies inside that component's Update.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/object.h"
#include "platform/task/task.h"
#include "rpc/i_client.h"
#include "rpc/i_rpcer.h"
#include "rpc/network_client/network_client_tcp.h"
#include "rpc/rpc_call_table.h"
#include "rpc/rpc_data.h"
#include "rpc/rpc_errors.h"
#include "rpc/rpc_types.h"
#include "rpc/serialize_obj.h"

namespace Tarsk {

class RpcTcpClient {
 public:
  static constexpr float Timeout = 5000.0f;  // milliseconds

  // Builds the transport and its socket component, unconnected. client must outlive it.
  RpcTcpClient(IClient* client, std::string host, int port);
  // Fails what is still pending and disconnects the socket component.
  ~RpcTcpClient();
  RpcTcpClient(const RpcTcpClient&) = delete;
  RpcTcpClient& operator=(const RpcTcpClient&) = delete;

  bool IsConnected() const;
  void Connect();
  void Close();
  // The time-out sweep; tm in milliseconds. Until the first call, the socket component's own
  // frame sweeps with the frame's unscaled time; from then on only this does.
  void Update(float tm);
  // Fails every pending call at once with RpcConnectionError(why); nothing else changes.
  void FailPending(const std::string& why) { calls_.FailAll(why); }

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

  std::function<void()> ActionSocketConnected;
  std::function<void()> ActionSocketClosed;
  std::function<void()> ActionSocketError;
  Engine::Handle<NetworkClientTcp> MbTcpClient;
  std::string Host;
  int Port = 0;
  IClient* Client = nullptr;

 private:
  friend class RpcTcpClientTestPeer;

  // Bound to the socket component.
  void OnSocketBinary(std::span<const std::uint8_t> data, int index, int len);
  void OnSocketConnected();
  void OnSocketClosed();
  void OnSocketError();

  // Packs a call into scratch_; returns the packed bytes.
  std::span<const std::uint8_t> BuildPacket(const RpcInfoClientEngine& rpcinfo, const std::string& method_name,
                                            const SerializeObj<>* so, std::uint16_t ticket, bool has_result);

  RpcCallTable calls_{"RpcTcpClient", Timeout};
  bool self_sweep_ = true;  // the component's frame drives the sweep until Update is called
  Platform::Bytes scratch_;
};

}  // namespace Tarsk
