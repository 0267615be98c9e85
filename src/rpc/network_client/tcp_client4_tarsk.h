#pragma once
// A polling TCP client: connect off the main thread, then one zero-wait poll per frame that
// raises at most one connection event, makes at most one receive (up to 64 KiB, framed by
// TcpClientRecvData) and at most one send (a gather write of as much of TcpClientSendData's queue
// as the socket can take). Urgent (out-of-band) data is dropped without disturbing the stream.
// However many message handlers fail in one receive, the frame logs one line and queues one
// Error event; a handler that throws TcpFramingError ends the connection as a bad length does.
//
// Connection events travel from the connect thread through QueSocketEvent, the only hand-over
// between threads here. The end of a connection is reported once, as a Closed event, whatever
// ended it: Close, the peer closing its side, a reset or a stream whose framing broke; the socket
// is released then, so IsConnected turns false and callers can fail what waits on it.
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/net/concurrent_queue.h"
#include "platform/net/tcp_socket.h"
#include "rpc/network_client/tcp_client_recv_data.h"
#include "rpc/network_client/tcp_client_send_data.h"

namespace Tarsk {

enum class SocketEventType : std::uint8_t { Null = 0, Connected = 1, Closed = 2, Error = 3 };

struct SocketErrorEventArgs {
  std::exception_ptr Exception;  // the error that ended the operation
};

struct SocketEvent {
  SocketEventType type = SocketEventType::Null;
  const void* client = nullptr;  // the sender; always none here
  SocketErrorEventArgs args;
};

class TcpClient4Tarsk {
 public:
  TcpClient4Tarsk() = default;
  TcpClient4Tarsk(const TcpClient4Tarsk&) = delete;
  TcpClient4Tarsk& operator=(const TcpClient4Tarsk&) = delete;
  ~TcpClient4Tarsk();

  // Resolves the host (address text, else a blocking name lookup) and starts the connect.
  // Lookup and socket errors are thrown to the caller; connect errors arrive as Error events.
  void Connect(const std::string& host, int port);
  // Queues one frame (the message is copied) and returns its id; frames wait until the
  // connection is up.
  std::uint64_t Send(std::span<const std::uint8_t> data);
  // Takes a frame that has not started to go out off the queue; false when it has, or is gone.
  bool Withdraw(std::uint64_t id);
  void Update();
  // Releases the connection and raises OnSocketClosed at once (unless it was already reported).
  void Close();
  bool IsConnected() const;

  TcpClientRecvData::Handler OnSocketReceive;
  std::function<void()> OnSocketConnected;
  std::function<void()> OnSocketClosed;
  std::function<void(const SocketErrorEventArgs&)> OnSocketError;
  std::string Host;
  int Port = 0;

  // For tests and diagnostics.
  const TcpClientSendData& SendQueue() const noexcept { return send_data_; }
  const TcpClientRecvData* RecvData() const noexcept { return recv_data_.get(); }
  std::size_t PendingEvents() const { return que_socket_event_.Count(); }

 private:
  void Release(bool closing) noexcept;
  void QueueError(std::exception_ptr e);
  // The connection is over: release the socket and report Closed (once) at a later frame.
  void EndConnection();
  void Raise(const SocketEvent& ev);

  // Declared before the socket: the connect thread, joined when the socket goes, still uses it.
  Platform::ConcurrentQueue<SocketEvent> que_socket_event_;
  TcpClientSendData send_data_;
  std::unique_ptr<TcpClientRecvData> recv_data_;
  std::unique_ptr<Platform::TcpSocket> socket_;
  std::atomic<bool> disposed_{false};
  bool closed_reported_ = false;
  bool connect_seen_ = false;  // the Connected event has been raised on the main thread
};

}  // namespace Tarsk
