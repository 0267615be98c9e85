/*
 * Drives many KCP conversations over one UDP socket, with Tick doing the work in a fixed order:
 * drain datagrams into the peers, hand out whole messages, send what is due, then raise
 * disconnects. Two maps find the same conversations, one by address and conv, one by id, and they
 * change together. Ending a conversation removes it from both at once, while its peer and its
 * disconnect notice wait in lists.
 */
#include "platform/kcp/kcp_server.h"

#include <vector>

namespace Platform {

KcpServer::KcpServer(KcpConfig config, KcpClock clock) : config_(config), clock_(std::move(clock)) {
  if (!clock_) clock_ = KcpMonotonicMs;
}

KcpServer::~KcpServer() {
  const std::uint32_t now = clock_();
  // The destructor body runs before members are destroyed, so the socket the peers send through
  // still exists.
  for (auto& [id, c] : connections_) c.peer->SendBye(now);
}

std::uint16_t KcpServer::Start(const std::string& address, std::uint16_t port) {
  IpEndPoint local = IpEndPoint::Resolve(address, port);
  socket_ = std::make_unique<UdpSocket>(local.Family());
  socket_->Bind(local);
  // Read back from the socket, since port 0 lets the system choose.
  port_ = static_cast<std::uint16_t>(socket_->LocalEndPoint().Port());
  return port_;
}

KcpServer::Connection* KcpServer::Find(ConnectionId id) {
  auto it = connections_.find(id);
  return it == connections_.end() ? nullptr : &it->second;
}

bool KcpServer::Send(ConnectionId id, std::span<const std::uint8_t> data) {
  Connection* c = Find(id);
  if (!c) return false;
  return c->peer->SendMessage(KcpMessageKind::Data, data, clock_()) == Kcp::SendResult::Ok;
}

void KcpServer::Disconnect(ConnectionId id) {
  if (Connection* c = Find(id)) {
    c->peer->SendBye(clock_());
    End(id, std::nullopt);
  }
}

// An unknown id is ignored, so ending a conversation twice queues one disconnect. OnError runs
// after the removal, so a Send to this id from inside it returns false.
void KcpServer::End(ConnectionId id, std::optional<std::pair<KcpErrorCode, std::string>> error) {
  auto it = connections_.find(id);
  if (it == connections_.end()) return;
  // Must precede the move below, because the key takes its conv from the peer.
  by_key_.erase(Key{it->second.remote.ToString(), it->second.peer->Engine().Conv()});
  // Released at the start of the next tick: a callback that ended it may still hold a view.
  retired_.push_back(std::move(it->second.peer));
  connections_.erase(it);
  if (error && OnError) OnError(id, error->first, error->second);
  ended_.push_back(id);
}

void KcpServer::Tick() {
  retired_.clear();
  if (!socket_) return;
  const std::uint32_t now = clock_();
  std::vector<ConnectionId> touched;
  socket_->Drain(
      [&](std::span<const std::uint8_t> d, const IpEndPoint& from) {
        std::uint32_t conv = 0;
        if (!Kcp::PeekConv(d, conv)) {
          ++dropped_;
          return;
        }
        Key key{from.ToString(), conv};
        auto found = by_key_.find(key);
        if (found == by_key_.end()) {
          // Only a conversation's start (its first push, sn 0) opens one: late datagrams of an
          // ended conversation do not bring it back.
          const bool opens = d[4] == Kcp::CmdPush && d[12] == 0 && d[13] == 0 && d[14] == 0 && d[15] == 0;
          if (!opens || connections_.size() >= MaxConnections) {
            ++dropped_;
            return;
          }
          const ConnectionId id = next_id_++;
          // The send callback outlives this datagram, so it keeps its own copy of the address.
          UdpSocket* socket = socket_.get();
          Connection c{id, from,
                       std::make_unique<KcpPeer>(
                           conv, config_, [socket, from](std::span<const std::uint8_t> out) { socket->SendTo(out, from); },
                           now)};
          // Fed before either map is touched, so a refused datagram leaves no connection behind,
          // only a skipped id.
          if (!c.peer->Input(d, now)) {
            ++dropped_;
            return;
          }
          connections_.emplace(id, std::move(c));
          by_key_.emplace(key, id);
          touched.push_back(id);
          return;
        }
        if (!connections_.at(found->second).peer->Input(d, now)) ++dropped_;
        touched.push_back(found->second);
      },
      config_.MaxDatagramsPerTick);

  // Messages, connection by connection; a callback may end any connection.
  for (ConnectionId id : touched) {
    KcpMessageKind kind;
    std::span<const std::uint8_t> payload;
    // Looked up again after each message, because End or a callback may have erased the connection
    // and left c dangling.
    for (Connection* c = Find(id); c && c->peer->NextMessage(kind, payload); c = Find(id)) {
      switch (kind) {
        case KcpMessageKind::Hello:
          // A repeated hello gets no second answer or OnConnected.
          if (!c->connected) {
            c->connected = true;
            c->peer->SendMessage(KcpMessageKind::Hello, {}, now);
            if (OnConnected) OnConnected(id);
          }
          break;
        case KcpMessageKind::Data:
          // Data that comes before the hello is consumed without being reported.
          if (c->connected && OnData) OnData(id, payload, KcpChannel::Reliable);
          break;
        case KcpMessageKind::Bye:
          End(id, std::nullopt);
          break;
        case KcpMessageKind::KeepAlive:
          break;
      }
    }
  }

  // Ids are copied first, since End erases from the map and would break a direct loop over it.
  std::vector<ConnectionId> ids;
  ids.reserve(connections_.size());
  for (auto& [id, c] : connections_) ids.push_back(id);
  for (ConnectionId id : ids) {
    Connection* c = Find(id);
    if (!c) continue;
    if (auto end = c->peer->TickOutgoing(now, c->connected)) End(id, end);
  }

  std::vector<ConnectionId> ended;
  // A Disconnect made inside OnDisconnected lands in the emptied list and is raised next tick.
  ended.swap(ended_);
  for (ConnectionId id : ended)
    if (OnDisconnected) OnDisconnected(id);
}

}  // namespace Platform
