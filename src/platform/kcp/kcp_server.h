#pragma once
// KcpServer: the server side of the KCP connection layer (kcp_client.h documents the wire), for
// the test and demo gateways. One UDP socket; one conversation per (peer address, conv).
//
// A datagram of an unknown (address, conv) that starts with the first push (sn 0) opens a
// conversation when the engine accepts it; other datagrams of unknown conversations are dropped;
// the client's hello is answered with a hello and reported as a connection. Conversations end
// as on the client (bye, time-out, dead link, Disconnect), each with one disconnect. At most
// MaxConnections conversations exist; datagrams of further ones are dropped (counted).
// Callbacks run only inside Tick, on the owner's thread; they may Send or Disconnect.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "platform/kcp/kcp_client.h"

namespace Platform {

class KcpServer {
 public:
  using ConnectionId = std::uint64_t;
  static constexpr std::size_t MaxConnections = 1024;

  explicit KcpServer(KcpConfig config = {}, KcpClock clock = KcpMonotonicMs);
  KcpServer(const KcpServer&) = delete;
  KcpServer& operator=(const KcpServer&) = delete;
  ~KcpServer();

  // Binds address:port (0: a free port) and returns the bound port. Throws SocketError.
  std::uint16_t Start(const std::string& address = "127.0.0.1", std::uint16_t port = 0);
  bool Send(ConnectionId id, std::span<const std::uint8_t> data);
  // Sends a bye and forgets the conversation; its disconnect is raised at the next tick.
  void Disconnect(ConnectionId id);
  void Tick();

  std::size_t ConnectionCount() const noexcept { return connections_.size(); }
  std::uint64_t DroppedDatagrams() const noexcept { return dropped_; }
  std::uint16_t Port() const noexcept { return port_; }

  std::function<void(ConnectionId)> OnConnected;
  std::function<void(ConnectionId, std::span<const std::uint8_t> data, KcpChannel)> OnData;
  std::function<void(ConnectionId)> OnDisconnected;
  std::function<void(ConnectionId, KcpErrorCode, const std::string& reason)> OnError;

 private:
  struct Connection {
    ConnectionId id;
    IpEndPoint remote;
    std::unique_ptr<KcpPeer> peer;
    bool connected = false;
  };
  using Key = std::tuple<std::string, std::uint32_t>;  // address text, conv
  Connection* Find(ConnectionId id);
  void End(ConnectionId id, std::optional<std::pair<KcpErrorCode, std::string>> error);

  KcpConfig config_;
  KcpClock clock_;
  std::unique_ptr<UdpSocket> socket_;
  std::uint16_t port_ = 0;
  std::map<Key, ConnectionId> by_key_;
  std::map<ConnectionId, Connection> connections_;  // in opening order
  std::vector<ConnectionId> ended_;                 // disconnects to raise
  std::vector<std::unique_ptr<KcpPeer>> retired_;   // ended during this tick
  ConnectionId next_id_ = 1;
  std::uint64_t dropped_ = 0;
};

}  // namespace Platform
