#pragma once
// A fake game gateway for tests and benchmarks: a TCP server on 127.0.0.1 (free port, own thread)
// that speaks the client's framing (signed 32-bit little-endian length, then the message) and the
// RPC packet layout. It keeps its own packet reader and writer, independent of the client's codec.
//
// - Scripted replies by (lower-cased service, method): a fixed payload, a function of the request,
//   a held reply released on demand, or no reply at all. Requests without a rule get no reply.
// - Pushes (ticket 0) on any route, raw packets, and stream faults on request: bytes written in
//   separate pieces, several frames in one write, any declared length, urgent data, a graceful
//   close, a reset.
// - One connection at a time: a new client replaces the old one. The destructor stops the thread;
//   the server also stops by itself after its lifetime runs out.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Testing {

using Bytes = std::vector<std::uint8_t>;

// One RPC packet as the gateway sees it.
struct FakePacket {
  std::uint16_t route = 0;
  std::uint16_t ticket = 0;
  bool has_result = false;
  std::string service;
  std::string container_type;
  std::string container_id;    // routes 1 and 2
  std::int64_t entity_id = 0;  // route 2
  std::string component_name;  // route 2
  std::string method;
  Bytes payload;

  Bytes Build() const;
  // Throws std::runtime_error when a field runs past the end.
  static FakePacket Parse(const std::uint8_t* data, std::size_t len);
};

// length (little-endian int32) + message.
Bytes Frame(const Bytes& message);
Bytes FrameHeader(std::int32_t declared_length);
Bytes Concat(std::initializer_list<Bytes> parts);
Bytes Filled(std::size_t n, std::uint8_t value);

class FakeGateway {
 public:
  // A reply to a request; none means no reply at all.
  using ReplyFunction = std::function<std::optional<Bytes>(const FakePacket& request)>;

  explicit FakeGateway(std::chrono::seconds lifetime = std::chrono::seconds(120));
  ~FakeGateway();
  FakeGateway(const FakeGateway&) = delete;
  FakeGateway& operator=(const FakeGateway&) = delete;

  int Port() const noexcept { return port_; }

  // --- scripted replies (service is matched lower-cased, method exactly)
  void ReplyWith(const std::string& service, const std::string& method, Bytes payload);
  void ReplyBy(const std::string& service, const std::string& method, ReplyFunction fn);
  void HoldReplies(const std::string& service, const std::string& method, Bytes payload);
  void NoReply(const std::string& service, const std::string& method);
  // Sends every held reply, oldest first. Returns how many went.
  std::size_t ReleaseHeld();
  std::size_t HeldCount() const;

  // --- writes to the current connection (queued; sent by the gateway thread in order)
  void Push(const FakePacket& packet);  // sent with ticket 0
  void SendPacket(const FakePacket& packet);
  void Write(Bytes bytes);
  // Each piece is its own write, with a pause between pieces so they tend to arrive apart.
  void WriteInPieces(const Bytes& bytes, const std::vector<std::size_t>& piece_sizes,
                     std::chrono::milliseconds gap = std::chrono::milliseconds(5));
  void WriteUrgent(std::uint8_t byte);  // one byte of out-of-band (urgent) data
  void CloseConnection();  // graceful: the client reads 0 bytes
  void ResetConnection();  // the client sees a reset

  // --- what arrived (waits are bounded by the timeout)
  bool WaitForConnection(int count = 1, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  bool WaitForFrames(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // All queued writes have been handed to the socket.
  bool WaitWritten(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  bool WaitPeerClosed(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  std::vector<Bytes> Frames() const;
  std::vector<FakePacket> Requests() const;  // frames that parsed as packets
  std::size_t FrameCount() const;
  int Connections() const;
  void ClearReceived();

 private:
  struct Rule {
    enum class Kind { Payload, Function, Hold, None } kind = Kind::None;
    Bytes payload;
    ReplyFunction fn;
  };
  struct Out {
    enum class Kind { Bytes, Pause, Close, Reset, Urgent } kind = Kind::Bytes;
    Bytes bytes;
    std::chrono::milliseconds pause{0};
  };

  void Run(std::chrono::seconds lifetime);
  void Enqueue(Out out);
  void Wake();
  void OnFrame(const std::uint8_t* data, std::size_t len);
  Bytes ReplyFrame(const FakePacket& request, Bytes payload) const;
  void DropConnection(bool reset);
  bool FlushOut();  // false while the socket cannot take more

  int listen_fd_ = -1;
  int wake_fd_ = -1;
  int port_ = 0;
  int conn_fd_ = -1;  // gateway thread only
  Bytes in_;          // gateway thread only
  std::size_t out_offset_ = 0;
  std::chrono::steady_clock::time_point paused_until_{};

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  std::map<std::pair<std::string, std::string>, Rule> rules_;
  std::deque<Out> out_;
  std::vector<Bytes> held_;
  std::vector<Bytes> frames_;
  std::vector<FakePacket> requests_;
  int connections_ = 0;
  int peer_closes_ = 0;
  bool writing_ = false;
  std::thread thread_;
};

}  // namespace Testing
