/*
 * Runs a scripted TCP peer on a thread of its own and keeps a record of what it receives. Run
 * waits in poll, gathers bytes in in_, cuts them into frames and gives each to OnFrame, which
 * records it and looks up a rule; replies join out_, the same queue the public write methods fill,
 * and FlushOut sends it in order. The calling thread and the gateway thread meet only through
 * state under mutex_, the wake eventfd and the condition variable changed_. FakePacket and the
 * frame helpers build and read the bytes by themselves, without the socket code.
 */
#include "testing/fake_gateway.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace Testing {
namespace {

void PutU16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutText(Bytes& b, const std::string& s) {
  // The length prefix has 16 bits. Without this check a text of 65536 bytes would be written with
  // length 0 and every field after it would be misread.
  if (s.size() > 65535) throw std::length_error("FakePacket: text too long");
  PutU16(b, static_cast<std::uint16_t>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}

// A cursor over borrowed memory: the bytes must outlive the Reader. Each read calls Need first, so
// pos_ never passes n_.
class Reader {
 public:
  Reader(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}
  void Need(std::size_t k) const {
    // Compares against what is left rather than testing pos_ + k, so a huge k cannot wrap around;
    // the subtraction cannot either, as pos_ <= n_ holds.
    if (n_ - pos_ < k) throw std::runtime_error("FakePacket: field runs past the end");
  }
  std::uint16_t U16() {
    Need(2);
    auto v = static_cast<std::uint16_t>(d_[pos_] | d_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  std::uint8_t U8() {
    Need(1);
    return d_[pos_++];
  }
  std::int64_t I64() {
    Need(8);
    std::uint64_t v = 0;
    // Goes from the last byte down to the first, so the first byte on the wire ends up lowest.
    for (int i = 7; i >= 0; --i) v = v << 8 | d_[pos_ + static_cast<std::size_t>(i)];
    pos_ += 8;
    return static_cast<std::int64_t>(v);
  }
  std::string Text() {
    std::size_t n = U16();
    Need(n);
    std::string s(reinterpret_cast<const char*>(d_ + pos_), n);
    pos_ += n;
    return s;
  }
  // Takes whatever is left, possibly nothing. The payload has no length prefix, so it has to be
  // the last field read.
  Bytes Rest() {
    Bytes r(d_ + pos_, d_ + n_);
    pos_ = n_;
    return r;
  }

 private:
  const std::uint8_t* d_;
  std::size_t n_;
  std::size_t pos_ = 0;
};

std::string Lower(std::string s) {
  // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
  // char can hold for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Field order here must match Parse exactly, since nothing on the wire names a field; only route
// tells which optional fields are present. An entity_id of -5 goes out as FB followed by seven FF
// bytes.
Bytes FakePacket::Build() const {
  Bytes b;
  PutU16(b, route);
  PutU16(b, ticket);
  b.push_back(has_result ? 1 : 0);
  PutText(b, service);
  PutText(b, container_type);
  if (route == 1 || route == 2) PutText(b, container_id);
  if (route == 2) {
    auto e = static_cast<std::uint64_t>(entity_id);
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(e >> (8 * i)));
    PutText(b, component_name);
  }
  PutText(b, method);
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

FakePacket FakePacket::Parse(const std::uint8_t* data, std::size_t len) {
  Reader r(data, len);
  FakePacket p;
  // Only the low byte of the route counts, so 0x0102 is read as route 2 and the entity fields are
  // expected.
  p.route = r.U16() & 0xff;
  p.ticket = r.U16();
  p.has_result = r.U8() != 0;
  p.service = r.Text();
  p.container_type = r.Text();
  if (p.route == 1 || p.route == 2) p.container_id = r.Text();
  if (p.route == 2) {
    p.entity_id = r.I64();
    p.component_name = r.Text();
  }
  p.method = r.Text();
  p.payload = r.Rest();
  return p;
}

// Takes the length as a free argument, so a test can announce a size that differs from what
// follows, even a negative one. 300 becomes 2C 01 00 00, and -1 becomes four FF bytes.
Bytes FrameHeader(std::int32_t declared_length) {
  auto v = static_cast<std::uint32_t>(declared_length);
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

Bytes Frame(const Bytes& message) {
  Bytes b = FrameHeader(static_cast<std::int32_t>(message.size()));
  b.insert(b.end(), message.begin(), message.end());
  return b;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The parentheses choose the count-and-value constructor; braces would ask for a list of two
// bytes.
Bytes Filled(std::size_t n, std::uint8_t value) { return Bytes(n, value); }

FakeGateway::FakeGateway(std::chrono::seconds lifetime) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd_ < 0) throw std::runtime_error("FakeGateway: socket failed");
  // Zeroing the address leaves the port at 0, which asks the kernel for any free port; getsockname
  // below then tells which one it chose.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_fd_, 8) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(listen_fd_);
    // The destructor does not run when a constructor throws, so the socket has to be closed by
    // hand before this.
    throw std::runtime_error("FakeGateway: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(a.sin_port);
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Started last: Run uses both descriptors without a lock, so they must be set before the thread
  // exists.
  thread_ = std::thread([this, lifetime] { Run(lifetime); });
}

// The order matters: set the flag, wake the thread out of poll, join it, and only then close the
// descriptors it was using. After the join conn_fd_ can be read without a lock. If the lifetime
// ran out earlier, the join returns at once.
FakeGateway::~FakeGateway() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  Wake();
  thread_.join();
  if (conn_fd_ >= 0) ::close(conn_fd_);
  ::close(listen_fd_);
  ::close(wake_fd_);
}

// Makes the eventfd readable so that poll returns early. It takes no lock, so it may be called
// with mutex_ held or not. Several wakes before the thread looks add up to one.
void FakeGateway::Wake() {
  std::uint64_t one = 1;
  [[maybe_unused]] auto w = ::write(wake_fd_, &one, sizeof one);
}

// A later rule for the same service and method replaces the earlier one, whatever its kind. It
// applies to requests handled from then on; replies already queued or held keep their old payload.
void FakeGateway::ReplyWith(const std::string& service, const std::string& method, Bytes payload) {
  std::lock_guard lock(mutex_);
  rules_[{Lower(service), method}] = Rule{Rule::Kind::Payload, std::move(payload), nullptr};
}

// The function runs on the gateway thread, so anything it shares with the test needs its own
// synchronisation. It is called without mutex_ held and may therefore call this object's scripting
// and write methods.
void FakeGateway::ReplyBy(const std::string& service, const std::string& method, ReplyFunction fn) {
  std::lock_guard lock(mutex_);
  rules_[{Lower(service), method}] = Rule{Rule::Kind::Function, {}, std::move(fn)};
}

void FakeGateway::HoldReplies(const std::string& service, const std::string& method, Bytes payload) {
  std::lock_guard lock(mutex_);
  rules_[{Lower(service), method}] = Rule{Rule::Kind::Hold, std::move(payload), nullptr};
}

// Has the same effect as having no rule, so its use is to switch off one set earlier.
void FakeGateway::NoReply(const std::string& service, const std::string& method) {
  std::lock_guard lock(mutex_);
  rules_[{Lower(service), method}] = Rule{Rule::Kind::None, {}, nullptr};
}

std::size_t FakeGateway::ReleaseHeld() {
  std::size_t n;
  {
    std::lock_guard lock(mutex_);
    n = held_.size();
    // Moves all held frames under one lock, so no other write can slip in between them. They were
    // built when the requests came in and already carry the matching tickets. Held frames survive
    // a dropped connection and go to whichever client is current when they are sent.
    for (Bytes& b : held_) out_.push_back(Out{Out::Kind::Bytes, std::move(b), {}});
    held_.clear();
  }
  Wake();
  return n;
}

std::size_t FakeGateway::HeldCount() const {
  std::lock_guard lock(mutex_);
  return held_.size();
}

void FakeGateway::Enqueue(Out out) {
  {
    std::lock_guard lock(mutex_);
    out_.push_back(std::move(out));
  }
  Wake();
}

void FakeGateway::Push(const FakePacket& packet) {
  // Works on a copy, so the caller's packet keeps its own ticket.
  FakePacket p = packet;
  p.ticket = 0;
  SendPacket(p);
}

void FakeGateway::SendPacket(const FakePacket& packet) { Write(Frame(packet.Build())); }

void FakeGateway::Write(Bytes bytes) { Enqueue(Out{Out::Kind::Bytes, std::move(bytes), {}}); }

void FakeGateway::WriteInPieces(const Bytes& bytes, const std::vector<std::size_t>& piece_sizes,
                                std::chrono::milliseconds gap) {
  std::size_t at = 0;
  // Held for the whole loop so that the pieces and pauses stay next to each other in the queue.
  // Calling Enqueue here would lock the same mutex twice.
  std::lock_guard lock(mutex_);
  for (std::size_t size : piece_sizes) {
    if (at >= bytes.size()) break;
    // The last piece is cut to what remains, and bytes beyond the listed sizes go out as one more
    // piece. Ten bytes with sizes {4, 4} give 4, pause, 4, pause, 2.
    size = std::min(size, bytes.size() - at);
    if (at > 0) out_.push_back(Out{Out::Kind::Pause, {}, gap});
    out_.push_back(Out{Out::Kind::Bytes, Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                               bytes.begin() + static_cast<std::ptrdiff_t>(at + size)),
                       {}});
    at += size;
  }
  if (at < bytes.size()) {
    out_.push_back(Out{Out::Kind::Pause, {}, gap});
    out_.push_back(Out{Out::Kind::Bytes, Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end()), {}});
  }
  Wake();
}

void FakeGateway::WriteUrgent(std::uint8_t byte) { Enqueue(Out{Out::Kind::Urgent, Bytes{byte}, {}}); }
void FakeGateway::CloseConnection() { Enqueue(Out{Out::Kind::Close, {}, {}}); }
void FakeGateway::ResetConnection() { Enqueue(Out{Out::Kind::Reset, {}, {}}); }

template <class Pred>
static bool WaitUntil(std::mutex& m, std::condition_variable& cv, std::chrono::milliseconds timeout, Pred pred) {
  std::unique_lock lock(m);
  // The predicate is checked under the lock before any waiting, so a condition already met returns
  // true at once. On timeout the result is the predicate's last value.
  return cv.wait_for(lock, timeout, pred);
}

bool FakeGateway::WaitForConnection(int count, std::chrono::milliseconds timeout) {
  return WaitUntil(mutex_, changed_, timeout, [&] { return connections_ >= count; });
}
bool FakeGateway::WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) {
  return WaitUntil(mutex_, changed_, timeout, [&] { return frames_.size() >= count; });
}
bool FakeGateway::WaitWritten(std::chrono::milliseconds timeout) {
  // A piece stays in out_ until its last byte is accepted by the socket, so an empty queue means
  // everything was handed over, not that the peer has read it.
  return WaitUntil(mutex_, changed_, timeout, [&] { return out_.empty() && !writing_; });
}
bool FakeGateway::WaitPeerClosed(std::chrono::milliseconds timeout) {
  return WaitUntil(mutex_, changed_, timeout, [&] { return peer_closes_ > 0; });
}
std::vector<Bytes> FakeGateway::Frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}
std::vector<FakePacket> FakeGateway::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}
std::size_t FakeGateway::FrameCount() const {
  std::lock_guard lock(mutex_);
  return frames_.size();
}
int FakeGateway::Connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}
void FakeGateway::ClearReceived() {
  std::lock_guard lock(mutex_);
  frames_.clear();
  requests_.clear();
}

// Copies the request so that ticket, route and names come back unchanged, which lets the client
// match the reply to its call.
Bytes FakeGateway::ReplyFrame(const FakePacket& request, Bytes payload) const {
  FakePacket reply = request;
  reply.has_result = false;
  reply.payload = std::move(payload);
  return Frame(reply.Build());
}

// Runs on the gateway thread. The raw frame is recorded even when it does not parse, so frames_
// can be longer than requests_. No Wake is needed for replies queued here, because Run calls
// FlushOut later in the same pass.
void FakeGateway::OnFrame(const std::uint8_t* data, std::size_t len) {
  std::optional<FakePacket> packet;
  try {
    packet = FakePacket::Parse(data, len);
  } catch (const std::exception&) {
  }
  // A copy, so the function can be called after the lock is released even if the test replaces the
  // rule meanwhile.
  Rule rule;
  {
    std::lock_guard lock(mutex_);
    frames_.emplace_back(data, data + len);
    if (packet) requests_.push_back(*packet);
    if (!packet || packet->ticket == 0) {
      changed_.notify_all();
      return;
    }
    auto it = rules_.find({Lower(packet->service), packet->method});
    if (it != rules_.end()) rule = it->second;
    // Done under the same lock as recording the frame: once WaitForFrames has seen the frame,
    // HeldCount already includes its reply. A Function reply gives no such promise, as it is
    // queued later.
    if (rule.kind == Rule::Kind::Hold) held_.push_back(ReplyFrame(*packet, rule.payload));
    if (rule.kind == Rule::Kind::Payload) out_.push_back(Out{Out::Kind::Bytes, ReplyFrame(*packet, rule.payload), {}});
    changed_.notify_all();
  }
  if (rule.kind == Rule::Kind::Function) {
    std::optional<Bytes> reply = rule.fn(*packet);
    if (reply) {
      std::lock_guard lock(mutex_);
      out_.push_back(Out{Out::Kind::Bytes, ReplyFrame(*packet, std::move(*reply)), {}});
    }
  }
}

// Callers hold mutex_ and run on the gateway thread. Closing with a linger time of zero makes TCP
// send a reset; the other path sends a normal end of stream.
void FakeGateway::DropConnection(bool reset) {
  if (conn_fd_ < 0) return;
  if (reset) {
    linger hard{1, 0};
    ::setsockopt(conn_fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  } else {
    ::shutdown(conn_fd_, SHUT_WR);
  }
  ::close(conn_fd_);
  conn_fd_ = -1;
  // Half a frame from the old client must not be joined to the next client's first bytes. A partly
  // sent piece is still at the front of out_, so offset 0 makes it start over on the next
  // connection.
  in_.clear();
  out_offset_ = 0;
}

// Works through out_ from the front until it is empty, a pause is running, or the socket is full.
// The lock is held throughout, which stays short because the sockets never block.
bool FakeGateway::FlushOut() {
  std::unique_lock lock(mutex_);
  while (!out_.empty()) {
    if (std::chrono::steady_clock::now() < paused_until_) return false;
    Out& head = out_.front();
    if (head.kind == Out::Kind::Pause) {
      // The pause starts when it reaches the front of the queue, not when it was queued. The check
      // at the top of the loop then stops sending until it is over.
      paused_until_ = std::chrono::steady_clock::now() + head.pause;
      out_.pop_front();
      continue;
    }
    if (conn_fd_ < 0) {
      if (head.kind == Out::Kind::Bytes) return false;  // waits for a client
      // A close, reset or urgent byte with no client is discarded; kept, it would hit the next
      // client to connect.
      out_.pop_front();
      continue;
    }
    if (head.kind == Out::Kind::Urgent) {
      // Only a full socket keeps the byte queued for another try; any other result removes it.
      if (::send(conn_fd_, head.bytes.data(), head.bytes.size(), MSG_OOB | MSG_NOSIGNAL) < 0 &&
          (errno == EAGAIN || errno == EWOULDBLOCK))
        return false;
      out_.pop_front();
      changed_.notify_all();
      continue;
    }
    if (head.kind != Out::Kind::Bytes) {
      DropConnection(head.kind == Out::Kind::Reset);
      out_.pop_front();
      changed_.notify_all();
      continue;
    }
    writing_ = true;
    while (out_offset_ < head.bytes.size()) {
      // The socket may take only part. If it accepts 65536 of 100000 bytes and is then full,
      // out_offset_ stays at 65536 and a later pass sends the remaining 34464.
      ssize_t n = ::send(conn_fd_, head.bytes.data() + out_offset_, head.bytes.size() - out_offset_, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
      if (n < 0) {
        DropConnection(false);
        writing_ = false;
        return false;
      }
      out_offset_ += static_cast<std::size_t>(n);
    }
    out_offset_ = 0;
    writing_ = false;
    out_.pop_front();
    changed_.notify_all();
  }
  changed_.notify_all();
  return true;
}

void FakeGateway::Run(std::chrono::seconds lifetime) {
  const auto deadline = std::chrono::steady_clock::now() + lifetime;
  std::vector<std::uint8_t> chunk(1 << 16);
  for (;;) {
    bool want_write;
    // An upper bound on idle waiting, so the lifetime is checked even when nothing happens.
    int timeout_ms = 100;
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
      want_write = !out_.empty();
      auto now = std::chrono::steady_clock::now();
      if (paused_until_ > now) {
        // The cast cuts off fractions, so 4.7 ms would become 4 and wake too early; adding 1 gives
        // 5.
        timeout_ms = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(paused_until_ - now).count()) + 1;
        // A connected socket is nearly always writable, so asking for POLLOUT during a pause would
        // make poll return at once, over and over.
        want_write = false;
      }
    }
    if (std::chrono::steady_clock::now() > deadline) return;
    pollfd fds[3] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}, {conn_fd_, POLLIN, 0}};
    if (want_write) fds[2].events |= POLLOUT;
    int nfds = conn_fd_ >= 0 ? 3 : 2;
    if (::poll(fds, static_cast<nfds_t>(nfds), timeout_ms) < 0 && errno != EINTR) return;
    if (fds[1].revents & POLLIN) {
      std::uint64_t v;
      // Resets the eventfd counter to zero; left unread, it would keep poll from ever sleeping
      // again.
      [[maybe_unused]] auto r = ::read(wake_fd_, &v, sizeof v);
    }
    if (fds[0].revents & POLLIN) {
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        std::lock_guard lock(mutex_);
        // Drops the old client before storing the new descriptor, as DropConnection closes
        // whatever conn_fd_ holds.
        DropConnection(false);
        conn_fd_ = fd;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ++connections_;
        changed_.notify_all();
      }
    }
    // fds[2] was filled before the accept, so its events may belong to a connection just replaced.
    // Reading the new socket is still fine: it is non-blocking and reports EAGAIN if it has no
    // data.
    if (nfds == 3 && conn_fd_ >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
      for (;;) {
        ssize_t n = ::recv(conn_fd_, chunk.data(), chunk.size(), 0);
        if (n > 0) {
          in_.insert(in_.end(), chunk.begin(), chunk.begin() + n);
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        std::lock_guard lock(mutex_);
        DropConnection(false);
        ++peer_closes_;
        changed_.notify_all();
        break;
      }
      std::size_t at = 0;
      // Cuts off every complete frame and leaves the rest for later. With a 10-byte message and
      // then 5 bytes of a 20-byte one, the first moves at to 14; the 9 bytes left hold a header
      // and too little body, so the loop stops.
      while (in_.size() - at >= 4) {
        auto len = static_cast<std::int32_t>(static_cast<std::uint32_t>(in_[at]) | in_[at + 1] << 8 |
                                             in_[at + 2] << 16 | static_cast<std::uint32_t>(in_[at + 3]) << 24);
        if (len < 0 || len > (1 << 24)) {
          std::lock_guard lock(mutex_);
          DropConnection(true);
          // DropConnection has emptied in_, so at must go back to 0 or the erase below would run
          // past the end.
          at = 0;
          break;
        }
        if (in_.size() - at - 4 < static_cast<std::size_t>(len)) break;
        OnFrame(in_.data() + at + 4, static_cast<std::size_t>(len));
        at += 4 + static_cast<std::size_t>(len);
      }
      if (at > 0) in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // Called on every pass, not just when the socket is reported writable, so fresh replies leave
    // without another poll.
    FlushOut();
  }
}

}  // namespace Testing
