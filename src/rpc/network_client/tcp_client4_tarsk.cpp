#include "rpc/network_client/tcp_client4_tarsk.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <stdexcept>
#include <vector>

#include "engine/exception_text.h"
#include "engine/log.h"

namespace Tarsk {
TcpClient4Tarsk::~TcpClient4Tarsk() { Release(false); }

void TcpClient4Tarsk::Connect(const std::string& host, int port) {
  recv_data_ = std::make_unique<TcpClientRecvData>(OnSocketReceive);
  Host = host;
  Port = port;
  disposed_.store(false);
  closed_reported_ = false;
  connect_seen_ = false;
  Platform::IpEndPoint remote = Platform::IpEndPoint::Resolve(host, port);
  socket_.reset();  // a previous socket and its connect thread go first
  socket_ = std::make_unique<Platform::TcpSocket>(remote.Family());
  // Runs on the connect thread: it touches nothing but the locked queue.
  socket_->ConnectAsync(remote, [this](bool connected, std::exception_ptr error) {
    SocketEvent ev;
    if (error) {
      ev.type = SocketEventType::Error;
      ev.args.Exception = error;
    } else {
      ev.type = connected ? SocketEventType::Connected : SocketEventType::Closed;
    }
    que_socket_event_.Enqueue(std::move(ev));
  });
}

std::uint64_t TcpClient4Tarsk::Send(std::span<const std::uint8_t> data) { return send_data_.Send(data); }

bool TcpClient4Tarsk::Withdraw(std::uint64_t id) { return send_data_.Withdraw(id); }

void TcpClient4Tarsk::Raise(const SocketEvent& ev) {
  switch (ev.type) {
    case SocketEventType::Connected:
      connect_seen_ = true;
      if (OnSocketConnected) OnSocketConnected();
      break;
    case SocketEventType::Closed:
      if (closed_reported_) break;
      closed_reported_ = true;
      if (OnSocketClosed) OnSocketClosed();
      break;
    case SocketEventType::Error:
      if (OnSocketError) OnSocketError(ev.args);
      break;
    case SocketEventType::Null:
      break;
  }
}

void TcpClient4Tarsk::Update() {
  if (auto ev = que_socket_event_.TryDequeue()) {
    Raise(*ev);
    // A callback may have closed this client; nothing of it may be touched then.
    if (disposed_.load()) return;
  }
  // Polling starts once the Connected event is raised, so no data ever comes before it.
  if (!socket_ || !connect_seen_ || !socket_->Connected()) return;
  try {
    const Platform::TcpSocket::Readiness ready = socket_->PollAll();
    // Urgent data stands outside the stream: dropped, and the frame goes on as usual.
    if (ready.urgent) socket_->DiscardUrgent();
    if (ready.error) {
      const int code = socket_->TakeError();
      QueueError(std::make_exception_ptr(Platform::SocketError("SocketError", code)));
      return;
    }
    if (ready.read) {
      const int limit = recv_data_->ReceiveLimit();
      const std::ptrdiff_t n = socket_->Receive(
          std::as_writable_bytes(recv_data_->BufTmp().first(static_cast<std::size_t>(limit))));
      if (n == 0) {
        EndConnection();  // the peer closed its side
        return;
      }
      if (n > 0) {
        TcpClientRecvData& framer = *recv_data_;
        framer.AppendRecvData(static_cast<int>(n));
        if (disposed_.load()) return;
        if (framer.Stopped()) {
          QueueError(std::make_exception_ptr(std::runtime_error("TcpClientRecvData: framing lost")));
          EndConnection();
          return;
        }
      }
    }
    if (ready.write && send_data_.HaveData()) {
      // One send per frame, carrying as much of the queue as the socket can take now.
      std::span<const std::uint8_t> pieces[Platform::TcpSocket::MaxGather];
      std::span<const std::byte> bytes[Platform::TcpSocket::MaxGather];
      const std::size_t n = send_data_.Gather(pieces, std::max<std::size_t>(socket_->SendCapacity(), 1));
      for (std::size_t i = 0; i < n; ++i) bytes[i] = std::as_bytes(pieces[i]);
      const std::size_t sent = socket_->Send(std::span<const std::span<const std::byte>>(bytes, n));
      send_data_.AfterSendData(sent);
    }
  } catch (...) {
    // One report and one Error event per frame, however many handlers failed in it.
    const std::exception_ptr error = std::current_exception();
    const int later = recv_data_ ? recv_data_->TakeLaterErrorCount() : 0;
    std::string text = "TcpClient4Tarsk.Update() \n" + Engine::DescribeException(error).Full();
    if (later > 0) text += "\n(" + std::to_string(later) + " more errors in this receive)";
    Engine::Debug::LogError(text);
    QueueError(error);
    if (disposed_.load()) return;
    // A handler error leaves the connection as it was; a broken stream or connection ends here.
    if ((recv_data_ && recv_data_->Stopped()) || (socket_ && !socket_->Connected())) EndConnection();
  }
}

void TcpClient4Tarsk::QueueError(std::exception_ptr e) {
  SocketEvent ev;
  ev.type = SocketEventType::Error;
  ev.args.Exception = std::move(e);
  que_socket_event_.Enqueue(std::move(ev));
}

void TcpClient4Tarsk::EndConnection() {
  Release(true);
  socket_.reset();
  SocketEvent ev;
  ev.type = SocketEventType::Closed;
  que_socket_event_.Enqueue(std::move(ev));  // raised by a later update, after those before it
}

void TcpClient4Tarsk::Close() {
  Release(true);
  if (closed_reported_) return;
  closed_reported_ = true;
  if (OnSocketClosed) OnSocketClosed();
}

bool TcpClient4Tarsk::IsConnected() const {
  return socket_ && connect_seen_ && !disposed_.load() && socket_->Connected();
}

void TcpClient4Tarsk::Release(bool closing) noexcept {
  if (disposed_.load()) return;
  if (closing && socket_) socket_->Shutdown();
  disposed_.store(true);
}

}  // namespace Tarsk
