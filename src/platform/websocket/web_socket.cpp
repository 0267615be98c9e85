/*
 * Runs WebSocket connections over plain TCP or TLS and reports to a front object through its
 * callbacks. The constructor parses the address and picks the stream type; Open then resolves,
 * connects, does the TLS handshake for wss and the WebSocket handshake, after which reads and
 * queued writes run side by side. Each asynchronous handler holds a shared pointer to the session,
 * so the session can outlive the front object, and a null owner_ tells the handlers that the front
 * is gone. Failures end in Fail, and Finish reports the end to the owner at most once.
 */
#include "platform/websocket/web_socket.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cctype>
#include <charconv>
#include <deque>
#include <map>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/log.h"
#include "platform/io/main_io.h"

namespace Platform {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;
using error_code = boost::system::error_code;

// ---- address ----------------------------------------------------------------------------------

WebSocketUrl WebSocketUrl::Parse(std::string_view url) {
  const auto fail = [&](const std::string& why) -> WebSocketParseError {
    return WebSocketParseError("WebSocket address \"" + std::string(url) + "\": " + why);
  };
  const std::size_t colon = url.find("://");
  if (colon == std::string_view::npos) throw fail("no scheme");
  std::string scheme(url.substr(0, colon));
  // The scheme is compared without regard to case, so "WSS" works. The cast is needed because
  // tolower is undefined for negative char values.
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  WebSocketUrl out;
  if (scheme == "ws") {
    out.Secure = false;
  } else if (scheme == "wss") {
    out.Secure = true;
  } else {
    throw fail("scheme must be ws or wss");
  }
  std::string_view rest = url.substr(colon + 3);
  if (rest.find('#') != std::string_view::npos) throw fail("a fragment is not allowed");
  const std::size_t path_at = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, path_at);
  std::string_view resource = path_at == std::string_view::npos ? std::string_view{} : rest.substr(path_at);
  if (authority.find('@') != std::string_view::npos) throw fail("user information is not allowed");

  std::string_view port_text;
  // The brackets keep the colons of an IPv6 address apart from the one before the port: "[::1]:81"
  // gives host "::1" and port text "81".
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) throw fail("unclosed IPv6 literal");
    out.Host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') throw fail("junk after the IPv6 literal");
      port_text = after.substr(1);
      if (port_text.empty()) throw fail("empty port");
    }
  } else {
    const std::size_t pc = authority.rfind(':');
    out.Host = std::string(authority.substr(0, pc));
    if (pc != std::string_view::npos) {
      port_text = authority.substr(pc + 1);
      if (port_text.empty()) throw fail("empty port");
    }
  }
  if (out.Host.empty()) throw fail("empty host");
  out.Port = out.Secure ? 443 : 80;
  if (!port_text.empty()) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    // from_chars stops at the first character that is no digit, so the end check is what rejects
    // "80x". A number too large for unsigned sets ec, and 70000 fails the range check, so the cast
    // below loses nothing.
    if (ec != std::errc{} || end != port_text.data() + port_text.size() || value == 0 || value > 65535)
      throw fail("bad port \"" + std::string(port_text) + "\"");
    out.Port = static_cast<std::uint16_t>(value);
  }
  // The request target must begin with a slash, also when the address has only a query or no path
  // at all.
  if (resource.empty() || resource.front() == '?') out.Resource = "/" + std::string(resource);
  else out.Resource = std::string(resource);
  return out;
}

// Puts back the brackets that Parse removed and leaves out the port when it is the scheme's
// default. Host "::1" with port 81 gives "[::1]:81", while a wss address on 443 gives the bare
// host.
std::string WebSocketUrl::HostHeader() const {
  std::string host = Host.find(':') != std::string::npos ? "[" + Host + "]" : Host;
  if (Port != (Secure ? 443 : 80)) host += ":" + std::to_string(Port);
  return host;
}

// ---- session ----------------------------------------------------------------------------------

namespace {

// A function-local static is built on first use, so it is ready even for a socket created during
// static initialization.
WebSocketOptions& Defaults() {
  static WebSocketOptions options;
  return options;
}

// Only parses the text, without a name lookup; the error_code overload keeps an ordinary host name
// from throwing.
bool IsIpAddress(const std::string& host) {
  error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

// One client context per CA file: verify the peer against the system store plus the file.
std::shared_ptr<asio::ssl::context> ClientContext(const std::string& ca_file) {
  // Entries stay for the life of the program, so a CA file that changes under the same path is not
  // read again.
  static std::map<std::string, std::shared_ptr<asio::ssl::context>> contexts;
  auto it = contexts.find(ca_file);
  if (it != contexts.end()) return it->second;
  auto ctx = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  ctx->set_default_verify_paths();
  if (!ca_file.empty()) ctx->load_verify_file(ca_file);  // throws for a missing or bad file
  ctx->set_verify_mode(asio::ssl::verify_peer);
  // Stored only once fully set up: if loading the file throws, nothing is cached and the next
  // attempt tries again.
  contexts.emplace(ca_file, ctx);
  return ctx;
}

}  // namespace

// What the front object talks to; the Beast stream type lives in the derived template.
class WebSocketSession : public std::enable_shared_from_this<WebSocketSession> {
 public:
  WebSocketSession(WebSocket* owner, WebSocketUrl url, WebSocketOptions options)
      : owner_(owner), url_(std::move(url)), options_(std::move(options)) {}
  virtual ~WebSocketSession() = default;

  virtual void Open() = 0;
  virtual void Send(std::span<const std::uint8_t> bytes) = 0;
  virtual void Close(std::uint16_t code, std::string_view reason) = 0;
  // The front object is going away: cancel everything, never call back.
  virtual void Detach() = 0;
  virtual std::size_t QueuedFrames() const noexcept = 0;

  WebSocketState State() const noexcept { return state_; }
  const WebSocketUrl& Url() const noexcept { return url_; }
  const WebSocketOptions& Options() const noexcept { return options_; }

 protected:
  // Calls one of the owner's callbacks through a copy (the callback may destroy the socket or
  // replace itself). False when the owner is gone afterwards.
  template <class F, class... A>
  bool Call(F WebSocket::*member, A&&... args) {
    if (!owner_) return false;
    F fn = owner_->*member;
    if (fn) fn(*owner_, std::forward<A>(args)...);
    // The callback may have destroyed the front object, whose destructor calls Detach and so
    // clears owner_. Callers must stop touching the owner when this is false.
    return owner_ != nullptr;
  }
  std::string Where() const { return url_.Host + ":" + std::to_string(url_.Port); }

  // Not owned, and null after Detach, so it has to be checked again after any callback.
  WebSocket* owner_;
  WebSocketUrl url_;
  WebSocketOptions options_;
  WebSocketState state_ = WebSocketState::Created;
};

namespace {

using PlainStream = websocket::stream<beast::tcp_stream>;
using TlsStream = websocket::stream<asio::ssl::stream<beast::tcp_stream>>;

// Drives one connection from opening to close. The state only moves forward, sometimes skipping
// steps, so a session cannot be opened twice. Beast allows one read and one write at a time:
// OnRead starts the next read only after the last has ended, and writing_ guards the writes.
template <class Stream>
class BeastSession final : public WebSocketSession {
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

 public:
  BeastSession(WebSocket* owner, WebSocketUrl url, WebSocketOptions options)
      : WebSocketSession(owner, std::move(url), std::move(options)),
        resolver_(MainIo::Context()),
        timer_(MainIo::Context()) {}

  void Open() override {
    if (state_ != WebSocketState::Created) return;
    state_ = WebSocketState::Opening;
    try {
      if constexpr (kTls) {
        tls_context_ = ClientContext(options_.CaFile);
        ws_.emplace(MainIo::Context(), *tls_context_);
      } else {
        ws_.emplace(MainIo::Context());
      }
    } catch (const std::exception& e) {
      // Reported like every other failure: from the poll, never inside Open.
      const std::string why = std::string("TLS set-up failed: ") + e.what();
      asio::post(MainIo::Context(), [self = Self(), why] { self->Fail(why); });
      return;
    }
    timer_.expires_after(options_.OpenTimeout);
    // One deadline covers everything from resolving to the WebSocket handshake. Cancelling sets
    // ec, but a timer that has already expired may have its handler queued without an error, so
    // the state is checked as well.
    timer_.async_wait([self = Self()](error_code ec) {
      if (ec || !self->owner_ || self->state_ != WebSocketState::Opening) return;
      self->Fail("opening " + self->Where() + " timed out after " +
                 std::to_string(self->options_.OpenTimeout.count()) + " ms");
    });
    resolver_.async_resolve(url_.Host, std::to_string(url_.Port),
                            [self = Self()](error_code ec, tcp::resolver::results_type results) {
                              if (!self->Live()) return;
                              if (ec) return self->Fail("cannot resolve " + self->url_.Host + ": " + ec.message());
                              self->Connect(results);
                            });
  }

  void Send(std::span<const std::uint8_t> bytes) override {
    if (state_ == WebSocketState::Closing || state_ == WebSocketState::Closed) {
      Engine::Debug::LogWarning("WebSocket.Send: the socket to " + Where() + " is closed; a frame of " +
                                std::to_string(bytes.size()) + " bytes was dropped");
      return;
    }
    // The bytes are copied, so the caller may reuse its buffer at once. Frames sent before the
    // connection is open wait here until the handshake handler starts writing.
    queue_.emplace_back(bytes.begin(), bytes.end());
    if (state_ == WebSocketState::Open && !writing_) Write();
  }

  void Close(std::uint16_t code, std::string_view reason) override {
    switch (state_) {
      case WebSocketState::Created:
        // Nothing has been started yet, so the socket closes silently, without OnClosed.
        state_ = WebSocketState::Closed;
        queue_.clear();
        return;
      case WebSocketState::Opening:
        abandoned_ = true;  // the handlers of the opening find nothing to report
        Teardown();
        state_ = WebSocketState::Closing;  // Send drops from now on; OnClosed comes from the poll
        asio::post(MainIo::Context(), [self = Self()] {
          // Calls Finish directly, because abandoned_ makes Live false and Fail would return
          // without reporting. The owner may have gone between the post and this handler.
          if (self->owner_) self->Finish(1006, "closed while opening");
        });
        return;
      case WebSocketState::Open:
        state_ = WebSocketState::Closing;
        close_code_ = code;
        close_reason_ = std::string(reason);
        // If a frame is being written, the handler in Write starts the close once the queue is
        // empty.
        if (!writing_) StartClose();
        return;
      case WebSocketState::Closing:
      case WebSocketState::Closed:
        // A repeated Close changes nothing; the code and reason of the first one stand.
        return;
    }
  }

  void Detach() override {
    // With the owner cleared, Live is false for every handler that Teardown causes to complete, so
    // none of them reports anything.
    owner_ = nullptr;
    Teardown();
    queue_.clear();
  }

  // Includes the frame being written, which leaves the queue only when its write has succeeded.
  std::size_t QueuedFrames() const noexcept override { return queue_.size(); }

 private:
  // Works only while a shared_ptr owns the session, so it must not be called from the constructor.
  std::shared_ptr<BeastSession> Self() { return std::static_pointer_cast<BeastSession>(shared_from_this()); }
  // Closing still counts as live, because reads and writes go on until the close handshake is
  // done.
  bool Live() const noexcept { return owner_ && state_ != WebSocketState::Closed && !abandoned_; }

  void Connect(const tcp::resolver::results_type& results) {
    // The resolved endpoints are tried in turn, so an error here means that none of them accepted
    // the connection.
    beast::get_lowest_layer(*ws_).async_connect(results, [self = Self()](error_code ec, const tcp::endpoint&) {
      if (!self->Live()) return;
      if (ec) return self->Fail("cannot connect to " + self->Where() + ": " + ec.message());
      error_code ignored;  // small frames go out at once
      beast::get_lowest_layer(*self->ws_).socket().set_option(tcp::no_delay(true), ignored);
      if constexpr (kTls) {
        self->TlsHandshake();
      } else {
        self->Handshake();
      }
    });
  }

  void TlsHandshake() {
    auto& tls = ws_->next_layer();
    // SNI carries a name, never an address.
    if (!IsIpAddress(url_.Host) && !SSL_set_tlsext_host_name(tls.native_handle(), url_.Host.c_str()))
      return Fail("TLS: cannot set the server name");
    tls.set_verify_mode(asio::ssl::verify_peer);
    // The callback is stored in the stream that this session owns, so a raw this is enough; a
    // shared pointer would form a cycle and keep the session alive. If the chain was accepted but
    // the name check fails, the flag lets TlsWhy name the real cause.
    tls.set_verify_callback([this, check = asio::ssl::host_name_verification(url_.Host)](
                                bool preverified, asio::ssl::verify_context& ctx) {
      const bool ok = check(preverified, ctx);
      if (preverified && !ok) name_mismatch_ = true;
      return ok;
    });
    tls.async_handshake(asio::ssl::stream_base::client, [self = Self()](error_code ec) {
      if (!self->Live()) return;
      if (ec) return self->Fail("TLS handshake with " + self->Where() + " failed: " + self->TlsWhy(ec));
      self->Handshake();
    });
  }

  // Goes from the most specific reason to the least: a wrong name, then OpenSSL's verify result,
  // then the text of the error code.
  std::string TlsWhy(const error_code& ec) {
    if constexpr (kTls) {
      if (name_mismatch_) return "the certificate is not for \"" + url_.Host + "\"";
      const long result = SSL_get_verify_result(ws_->next_layer().native_handle());
      if (result != X509_V_OK) return std::string("certificate verify failed: ") + X509_verify_cert_error_string(result);
    }
    return ec.message();
  }

  // The last step of opening. The stream options must be set before the handshake starts, since
  // the handshake timeout applies to it. With no idle timeout and no pings, a quiet connection is
  // left open.
  void Handshake() {
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = options_.OpenTimeout;  // the close handshake too
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    ws_->set_option(timeouts);
    ws_->read_message_max(options_.ReadLimitBytes);
    ws_->binary(true);
    ws_->async_handshake(url_.HostHeader(), url_.Resource, [self = Self()](error_code ec) {
      if (!self->Live()) return;
      if (ec) return self->Fail("WebSocket handshake with " + self->Where() + " failed: " + ec.message());
      self->timer_.cancel();
      // Set before OnOpen, so a Send made inside that callback starts writing at once.
      self->state_ = WebSocketState::Open;
      if (!self->Call(&WebSocket::OnOpen)) return;
      self->Read();
      // Sends the frames queued before the connection opened. OnOpen may already have started a
      // write through Send, or begun a close, and then a second write must not start here.
      if (self->state_ == WebSocketState::Open && !self->writing_ && !self->queue_.empty()) self->Write();
    });
  }

  void Read() {
    ws_->async_read(buffer_, [self = Self()](error_code ec, std::size_t) { self->OnRead(ec); });
  }

  void OnRead(error_code ec) {
    if (!Live()) return;
    // The peer's close frame has arrived, and Beast has answered it as part of the read.
    if (ec == websocket::error::closed) return FinishWithPeerReason();
    if (ec == websocket::error::message_too_big) {
      ReportError("a message over the read limit of " + std::to_string(options_.ReadLimitBytes) + " bytes");
      // Bypasses Fail so that the owner sees code 1009 instead of 1006. If OnError destroyed the
      // front object, Call inside Finish finds no owner and skips OnClosed.
      return Finish(1009, "message too big");
    }
    if (ec) {
      // Our own close handshake ends the read too; its completion reports it.
      if (state_ == WebSocketState::Closing && ec == asio::error::operation_aborted) return;
      return Fail("connection to " + Where() + " lost: " + ec.message());
    }
    const auto data = buffer_.cdata();
    const std::size_t size = data.size();
    if (ws_->got_text()) {
      Engine::Debug::LogWarning("WebSocket: a text message of " + std::to_string(size) + " bytes from " + Where() +
                                " was dropped");
    } else {
      // The span points into buffer_ and is valid only during the callback, because consume below
      // releases the bytes. A receiver that needs them later must copy them.
      const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(data.data()), size);
      try {
        if (!Call(&WebSocket::OnBinary, bytes, std::size_t{0}, size)) return;
      } catch (const std::exception& e) {
        Engine::Debug::LogError(std::string("WebSocket.OnBinary: ") + e.what());
      } catch (...) {
        Engine::Debug::LogError("WebSocket.OnBinary: unknown exception");
      }
      // Needed after an exception too: OnBinary may have destroyed or closed the socket before it
      // threw, and then Call returned nothing.
      if (!Live()) return;
    }
    buffer_.consume(size);
    Read();
  }

  // Needs a queued frame and no write in progress. The frame stays at the front until the handler
  // pops it, since async_write does not copy the data.
  void Write() {
    writing_ = true;
    const std::vector<std::uint8_t>& frame = queue_.front();  // deque: stays put while others are added
    ws_->async_write(asio::buffer(frame), [self = Self()](error_code ec, std::size_t) {
      self->writing_ = false;
      if (!self->Live()) return;
      if (ec) return self->Fail("sending to " + self->Where() + " failed: " + ec.message());
      self->queue_.pop_front();
      if (!self->queue_.empty()) return self->Write();
      // A Close made during the write was put off until now; close_started_ prevents a second
      // async_close.
      if (self->state_ == WebSocketState::Closing && !self->close_started_) self->StartClose();
    });
  }

  // May be entered twice for one close. If OnOpen calls Close with two frames queued, the first
  // call only starts Write; the write handler sends the second frame, finds the queue empty and
  // calls this again, which then starts the close handshake.
  void StartClose() {
    if (!queue_.empty()) return Write();  // the queued frames go first
    close_started_ = true;
    ws_->async_close(websocket::close_reason(static_cast<websocket::close_code>(close_code_), close_reason_), [self = Self()](error_code ec) {
      // The pending read may have seen the peer's close first and finished the session, in which
      // case there is nothing left to report.
      if (!self->Live()) return;
      if (ec && ec != websocket::error::closed)
        return self->Fail("closing the connection to " + self->Where() + " failed: " + ec.message());
      self->FinishWithPeerReason();
    });
  }

  void FinishWithPeerReason() {
    const websocket::close_reason& r = ws_->reason();
    // 1005 is the code the WebSocket standard reserves for a close frame that carried no status.
    const std::uint16_t code = r.code == websocket::close_code::none ? 1005 : static_cast<std::uint16_t>(r.code);
    Finish(code, std::string(r.reason.data(), r.reason.size()));
  }

  void ReportError(const std::string& why) {
    // The owner gets at most one OnError per session.
    if (error_reported_) return;
    error_reported_ = true;
    Call(&WebSocket::OnError, why);
  }

  // A failure: one error, then closed with 1006.
  void Fail(const std::string& why) {
    // Teardown makes other pending operations end with errors as well; once the session is
    // finished, their calls stop here, so the first failure is the one reported.
    if (!Live()) return;
    Teardown();
    ReportError(why);
    // Still right if OnError destroyed the front object or called Close, as Finish checks the
    // state and Call checks the owner.
    Finish(1006, "");
  }

  void Finish(std::uint16_t code, const std::string& message) {
    if (state_ == WebSocketState::Closed) return;
    // Set before the callback, so State already says Closed inside OnClosed and a Send made there
    // is dropped.
    state_ = WebSocketState::Closed;
    Teardown();
    queue_.clear();
    Call(&WebSocket::OnClosed, code, message);
  }

  // Cancels whatever runs; the handlers still come, and find the session closed or detached.
  void Teardown() {
    // Repeating this does no harm, and it does repeat: Fail runs it and then Finish runs it again.
    timer_.cancel();
    resolver_.cancel();
    if (ws_) {
      error_code ignored;
      beast::get_lowest_layer(*ws_).socket().close(ignored);
    }
  }

  tcp::resolver resolver_;
  asio::steady_timer timer_;
  std::shared_ptr<asio::ssl::context> tls_context_;  // before the stream: it outlives it
  // Empty until Open, because building the TLS stream needs a context whose CA file may fail to
  // load.
  std::optional<Stream> ws_;
  beast::flat_buffer buffer_;
  std::deque<std::vector<std::uint8_t>> queue_;
  // True from the start of async_write until its handler runs.
  bool writing_ = false;
  bool close_started_ = false;
  bool error_reported_ = false;
  bool name_mismatch_ = false;
  // Set when Close interrupts the opening. It makes Live false although the state is Closing, not
  // Closed.
  bool abandoned_ = false;
  std::uint16_t close_code_ = 1000;
  std::string close_reason_;
};

}  // namespace

// ---- front ------------------------------------------------------------------------------------

const WebSocketOptions& WebSocket::DefaultOptions() { return Defaults(); }
// Reaches only sockets created afterwards, since each session keeps its own copy of the options.
void WebSocket::SetDefaultOptions(WebSocketOptions options) { Defaults() = std::move(options); }

WebSocket::WebSocket(std::string_view url) : WebSocket(url, Defaults()) {}

WebSocket::WebSocket(std::string_view url, WebSocketOptions options) {
  // A bad address throws here, before any session exists. The session made below keeps a raw
  // pointer to this object and calls back through it.
  WebSocketUrl parsed = WebSocketUrl::Parse(url);
  if (parsed.Secure)
    session_ = std::make_shared<BeastSession<TlsStream>>(this, std::move(parsed), std::move(options));
  else
    session_ = std::make_shared<BeastSession<PlainStream>>(this, std::move(parsed), std::move(options));
}

// Detaches the session instead of relying on its destruction: pending handlers may still own it
// and run after this object is gone.
WebSocket::~WebSocket() { session_->Detach(); }

void WebSocket::Open() { session_->Open(); }
void WebSocket::Send(std::span<const std::uint8_t> bytes) { session_->Send(bytes); }
void WebSocket::Close(std::uint16_t code, std::string_view reason) { session_->Close(code, reason); }
WebSocketState WebSocket::State() const noexcept { return session_->State(); }
const WebSocketUrl& WebSocket::Url() const noexcept { return session_->Url(); }
const WebSocketOptions& WebSocket::Options() const noexcept { return session_->Options(); }
std::size_t WebSocket::QueuedFrames() const noexcept { return session_->QueuedFrames(); }

}  // namespace Platform
