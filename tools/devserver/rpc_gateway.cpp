/*
 * Answers a small fixed set of RPC operations over TCP, KCP, WebSocket and HTTP, with one shared
 * function, Answer, deciding the reply for all four. TCP and KCP calls reach it through callbacks
 * that Script registers on two fake gateways, WebSocket calls through one thread per connection,
 * and HTTP calls through ServeHttp on the caller's thread. Each carrier then sends the Outcome in
 * its own way: the sockets send the push too, HTTP drops it. The settings Answer reads are fixed
 * in the constructor before the first handler is registered. The destructor ends the accept loop
 * first and the connections after it.
 */
#include "rpc_gateway.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json.hpp>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "gateway_messages.pb.h"
#include "service_messages.pb.h"
#include "testing/fake_gateway_kcp.h"

namespace DevRpc {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using Testing::Bytes;
using Testing::FakePacket;

// Folds ASCII letters only, whatever the locale, so that Answer compares service names without
// regard to case; other bytes pass unchanged.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string ToText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Standard Base64 with padding: three bytes form 24 bits, cut into four 6-bit indexes into t.
// "Man" is 0x4D616E, which gives 19, 22, 5, 46 and so "TWFu".
std::string Base64(const std::string& in) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < in.size(); i += 3) {
    // The unsigned char casts matter: a plain char of 0x80 or above may be negative, and its sign
    // bits would push the index past the end of t.
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                       static_cast<unsigned char>(in[i + 2]);
    out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
  }
  // One byte left fills two characters: "M" gives 19, 16 and so "TQ==". Two bytes left fill three:
  // "Ma" gives 19, 22, 4 and so "TWE=".
  if (i + 1 == in.size()) {
    const unsigned v = static_cast<unsigned char>(in[i]) << 16;
    out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == in.size()) {
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
    out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
  }
  return out;
}

// What one call produced: the reply payload (none: no reply) and a push to send after it.
struct Outcome {
  // An engaged but empty reply is not the same as none: a Protocol Buffers GetCfg that finds no
  // entries still sends a reply, with zero bytes.
  std::optional<Bytes> reply;
  std::optional<Bytes> push;
};

}  // namespace

struct RpcGateway::Impl {
  fs::path root;
  bool json_default = false;
  // Runs on whichever thread handles the call and with no lock held here, so it must tolerate
  // concurrent calls.
  std::function<std::string(std::string)> marked;
  bool quiet = false;
  std::mutex log_mutex;

  Testing::FakeGateway tcp{std::chrono::hours(24 * 365)};
  // Declared before kcp, which is built on it, so that it is destroyed after kcp.
  Testing::FakeGateway kcp_side{std::chrono::hours(24 * 365)};
  std::unique_ptr<Testing::FakeGatewayKcp> kcp;
  // Never run: the WebSocket side uses blocking calls only. It must stay declared before
  // ws_acceptor, which is initialised from it.
  asio::io_context ws_io;
  asio::ip::tcp::acceptor ws_acceptor{ws_io};
  // Set by the destructor and read by the accept thread, hence atomic.
  std::atomic<bool> stop{false};
  std::thread ws_thread;

  void Log(const std::string& line) {
    std::lock_guard lock(log_mutex);
    std::cerr << "devserver rpc: " << line << "\n";
  }

  // Merges the string members of the named files into one object. The files are read again on each
  // call, so an edit shows without a restart. When two files share a key, the later name in the
  // list wins; members that are not strings are left out, and a file that is missing or is no JSON
  // object is skipped.
  json::object ReadConfig(const std::string& spaces) {
    json::object merged;
    std::size_t start = 0;
    // With "A|B" the names start at 0 and 2, and start then becomes 4, past the size of 3. An
    // empty list takes one turn with an empty name, which is skipped.
    while (start <= spaces.size()) {
      std::size_t end = spaces.find('|', start);
      if (end == std::string::npos) end = spaces.size();
      const std::string name = spaces.substr(start, end - start);
      start = end + 1;
      // The name becomes a single file name inside the ccenter folder, so one with a slash or two
      // dots in a row is passed over, even "a..b".
      if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) continue;
      std::ifstream in(root / "ccenter" / (name + ".json"), std::ios::binary);
      if (!in) continue;
      std::string text{std::istreambuf_iterator<char>(in), {}};
      json::error_code ec;
      json::value v = json::parse(text, ec);
      if (ec || !v.is_object()) continue;
      for (const auto& [k, member] : v.as_object())
        if (member.is_string()) merged[k] = json::string(marked(std::string(member.as_string())));
    }
    return merged;
  }

  // Matches the service without regard to case but the method exactly. An unknown call leaves both
  // parts of the Outcome empty. JSON text that does not parse throws to the caller, which in
  // ServeConnection ends the connection.
  Outcome Answer(const std::string& service, const std::string& method, const Bytes& payload) {
    // Only the first byte is looked at. A call without payload, such as Ping, has nothing to look
    // at, so the configured default decides.
    const bool json_payload = payload.empty() ? json_default : payload.front() == '{';
    const std::string s = Lower(service);
    Outcome out;
    if (s == "tarsk.gateway" && method == "Ping") {
      if (json_payload) {
        out.reply = ToBytes("1");
      } else {
        tarsk_dev::Int32Reply r;
        r.set_obj1(1);
        out.reply = ToBytes(r.SerializeAsString());
      }
    } else if (s == "tarsk.ucenter" && method == "GuestAccessRequest") {
      // Stays empty when the argument is missing or does not parse as Protocol Buffers; the reply
      // then carries just the prefixes "guest-" and "dev-token-".
      std::string app_id;
      if (json_payload) {
        json::value v = json::parse(ToText(payload));
        if (const auto* obj1 = v.as_object().if_contains("obj1"); obj1 && obj1->is_object())
          if (const auto* a = obj1->as_object().if_contains("AppId"); a && a->is_string()) app_id = a->as_string();
      } else {
        tarsk_dev::GuestAccessEnvelope e;
        if (e.ParseFromArray(payload.data(), static_cast<int>(payload.size()))) app_id = e.obj1().appid();
      }
      // Filled once for both serializers, so the JSON reply is copied from the same values and
      // cannot drift from the other.
      tarsk_test::UCenter_GuestAccessResponse r;
      r.set_errorcode(tarsk_test::UCenter_UCenterErrorCode_NoError);
      r.set_accountid("guest-" + app_id);
      r.set_token("dev-token-" + app_id);
      if (json_payload) {
        json::object o;
        o["ErrorCode"] = static_cast<int>(r.errorcode());
        o["AccountId"] = r.accountid();
        o["Token"] = r.token();
        out.reply = ToBytes(json::serialize(o));
      } else {
        out.reply = ToBytes(r.SerializeAsString());
      }
      // The push reuses the reply's bytes and is therefore in the serializer of the request.
      out.push = out.reply;
    } else if (s == "tarsk.ccenter" && method == "GetCfg") {
      std::string spaces;
      if (json_payload) {
        json::value v = json::parse(ToText(payload));
        if (const auto* a = v.as_object().if_contains("obj1"); a && a->is_string()) spaces = a->as_string();
      } else {
        tarsk_dev::TextEnvelope e;
        if (e.ParseFromArray(payload.data(), static_cast<int>(payload.size()))) spaces = e.obj1();
      }
      json::object cfg = ReadConfig(spaces);
      if (json_payload) {
        out.reply = ToBytes(json::serialize(cfg));
      } else {
        // A text map travels as one field-1 entry per pair, in the file's order.
        std::string bytes;
        for (const auto& [k, v] : cfg) {
          tarsk_dev::TextMapReply one;
          (*one.mutable_obj1())[std::string(k)] = std::string(v.as_string());
          // Protocol Buffers defines joined messages as merged ones, so a reader sees one map.
          // Serializing a single map whole would leave the order of the entries open.
          bytes += one.SerializeAsString();
        }
        out.reply = ToBytes(bytes);
      }
    } else if (s == "tarsk.evcenter" && method == "ClientException") {
      std::string line = "ClientException";
      if (json_payload) {
        line += " " + ToText(payload);
      } else {
        tarsk_dev::ClientExceptionEnvelope e;
        if (e.ParseFromArray(payload.data(), static_cast<int>(payload.size()))) {
          line += " ip=" + e.obj2();
          for (const auto& [k, v] : e.obj1()) line += " " + k + "=" + v;
        }
      }
      // Written even when quiet is set, since this line is the operation's whole effect.
      Log(line);
    }
    if (!quiet) Log(service + "." + method + (out.reply ? " answered" : " (no reply)"));
    return out;
  }

  // Ticket 0 marks a packet that belongs to no call, the same reading ServeConnection gives to
  // incoming ones.
  static FakePacket PushPacket(const Bytes& payload) {
    FakePacket p;
    p.route = 0;
    p.ticket = 0;
    p.service = "Tarsk.UCenter";
    p.container_type = "UCenter";
    p.method = "OnGuestAccess";
    p.payload = payload;
    return p;
  }

  // The same rules on a socket gateway: the push goes out right behind the reply's turn.
  void Script(Testing::FakeGateway& gw) {
    // A new operation must be added here as well as in Answer, or it works only over WebSocket and
    // HTTP, which call Answer directly.
    for (const auto& [service, method] : std::vector<std::pair<std::string, std::string>>{
             {"tarsk.gateway", "Ping"},
             {"tarsk.ucenter", "GuestAccessRequest"},
             {"tarsk.ccenter", "GetCfg"},
             {"tarsk.evcenter", "ClientException"}}) {
      gw.ReplyBy(service, method, [this, &gw](const FakePacket& p) -> std::optional<Bytes> {
        Outcome o = Answer(p.service, p.method, p.payload);
        if (o.push) gw.Push(PushPacket(*o.push));
        return o.reply;
      });
    }
  }

  // Connections: their threads and sockets, so the destructor can end them (a socket shut down
  // from here makes its thread's read fail).
  std::mutex conn_mutex;
  // A finished thread stays listed until the destructor joins it, because destroying a joinable
  // std::thread terminates the program.
  std::vector<std::thread> conn_threads;
  // Borrowed handles for shutdown only; the sockets themselves belong to the connection threads.
  std::vector<int> conn_fds;

  void ServeWebSocket() {
    while (!stop) {
      asio::ip::tcp::socket socket(ws_io);
      boost::system::error_code ec;
      ws_acceptor.accept(socket, ec);
      // stop is tested again because the destructor may set it while accept is blocking; a
      // connection accepted at that moment is dropped.
      if (ec || stop) break;
      std::lock_guard<std::mutex> lock(conn_mutex);
      // The handle has to be taken before the socket is moved into the thread on the next line.
      conn_fds.push_back(socket.native_handle());
      conn_threads.emplace_back([this, s = std::move(socket)]() mutable { ServeConnection(std::move(s)); });
    }
  }

  // Reads and answers one message at a time, so replies leave in the order the calls came in. An
  // exception from any step is the way out of the loop.
  void ServeConnection(asio::ip::tcp::socket s) {
    const int fd = s.native_handle();
    try {
      websocket::stream<asio::ip::tcp::socket> ws(std::move(s));
      ws.accept();
      ws.binary(true);
      for (;;) {
        // A new buffer for each message, since read appends to what the buffer already holds.
        boost::beast::flat_buffer buffer;
        ws.read(buffer);
        const auto* data = static_cast<const std::uint8_t*>(buffer.data().data());
        FakePacket req = FakePacket::Parse(data, buffer.size());
        // The whole Outcome is dropped here, so even a guest access sent this way brings no push.
        if (req.ticket == 0 && !req.has_result) {
          Answer(req.service, req.method, req.payload);  // one-way
          continue;
        }
        Outcome o = Answer(req.service, req.method, req.payload);
        if (o.reply) {
          // Starting from a copy of the request returns its ticket, route and names unchanged,
          // which ties the reply to its call.
          FakePacket reply = req;
          reply.has_result = false;
          reply.payload = *o.reply;
          const Bytes b = reply.Build();
          ws.write(asio::buffer(b));
        }
        if (o.push) {
          const Bytes b = PushPacket(*o.push).Build();
          ws.write(asio::buffer(b));
        }
      }
    } catch (const std::exception&) {
      // the peer went away, sent something that is no packet, or the gateway stops
    }
    // Forgotten before the stream's destructor closes the descriptor, which may then be reused.
    std::lock_guard<std::mutex> lock(conn_mutex);
    conn_fds.erase(std::remove(conn_fds.begin(), conn_fds.end(), fd), conn_fds.end());
  }
};

RpcGateway::RpcGateway(fs::path root, bool json_default, std::function<std::string(std::string)> marked, bool quiet)
    : impl_(std::make_unique<Impl>()) {
  impl_->root = std::move(root);
  impl_->json_default = json_default;
  impl_->marked = std::move(marked);
  impl_->quiet = quiet;
  impl_->Script(impl_->tcp);
  impl_->Script(impl_->kcp_side);
  impl_->kcp = std::make_unique<Testing::FakeGatewayKcp>(impl_->kcp_side, std::chrono::hours(24 * 365));
  // Port 0 lets the system choose a free port; WebSocketPort reads the choice back from the bound
  // acceptor.
  const asio::ip::tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
  impl_->ws_acceptor.open(ep.protocol());
  impl_->ws_acceptor.set_option(asio::socket_base::reuse_address(true));
  impl_->ws_acceptor.bind(ep);
  // Listening starts here and not in the thread, so a client can connect as soon as the
  // constructor returns.
  impl_->ws_acceptor.listen();
  impl_->ws_thread = std::thread([this] { impl_->ServeWebSocket(); });
}

RpcGateway::~RpcGateway() {
  // Set before the shutdown, so that the accept loop sees it once it wakes.
  impl_->stop = true;
  // Closing alone does not wake a blocked accept; shutting the listener down does.
  ::shutdown(impl_->ws_acceptor.native_handle(), SHUT_RDWR);
  // After this join no connection can be added, so the lists read below are complete.
  if (impl_->ws_thread.joinable()) impl_->ws_thread.join();
  boost::system::error_code ec;
  impl_->ws_acceptor.close(ec);
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(impl_->conn_mutex);
    for (int fd : impl_->conn_fds) ::shutdown(fd, SHUT_RDWR);
    // The threads are joined outside the lock: each one takes conn_mutex on its way out, and
    // joining while holding it would deadlock.
    threads.swap(impl_->conn_threads);
  }
  for (auto& t : threads) t.join();
}

int RpcGateway::TcpPort() const { return impl_->tcp.Port(); }
int RpcGateway::KcpPort() const { return impl_->kcp->Port(); }
int RpcGateway::WebSocketPort() const { return impl_->ws_acceptor.local_endpoint().port(); }

// The route is split at "|": the first part is the service, the last the method, and what lies
// between is ignored. "Tarsk.Gateway|x|Ping" calls Ping, while fewer than three parts give no
// answer.
std::optional<std::string> RpcGateway::ServeHttp(const std::string& route, const std::string& body, bool with_reply) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = route.find('|', start);
    parts.push_back(route.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (parts.size() < 3) return std::nullopt;
  // Runs even when no reply is wanted, so that ClientException is still recorded.
  Outcome o = impl_->Answer(parts.front(), parts.back(), ToBytes(body));
  if (!with_reply || !o.reply) return std::nullopt;
  // Must stay the same test as in Answer, because it tells whether the reply bytes are JSON text
  // or need Base64.
  const bool json_reply = body.empty() ? impl_->json_default : body.front() == '{';
  if (json_reply) return ToText(*o.reply);
  return "\"" + Base64(ToText(*o.reply)) + "\"";  // HTTP carries pushes nowhere
}

}  // namespace DevRpc
