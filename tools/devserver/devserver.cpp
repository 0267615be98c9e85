// tarsk_devserver: serves a start-up's servers from one folder on 127.0.0.1.
//
//   tarsk_devserver --root DIR [--port N] [--port-file FILE] [--idle-timeout SECONDS]
//                   [--delay-ms N] [--quiet] [--rpc [--rpc-json]]
//
// Binds 127.0.0.1 (port 0 or absent: a free port), prints "http://127.0.0.1:<port>" as its first
// line on standard output and, with --port-file, writes the port number to FILE (temporary file,
// then renamed). Stops on SIGINT or SIGTERM, and after --idle-timeout seconds without a request.
//
// Replies, to GET and POST alike:
//   /api/ccenter/getcfg?name_space=A|B|...  the configuration centre: the members of
//       DIR/ccenter/A.json, DIR/ccenter/B.json, ... merged in that order (a later file's member
//       replaces an earlier one); 404 when none of the files exists or one is no JSON object of
//       texts.
//   any other path  the file DIR + path (route files "/Bramblo/<name>.txt", package files
//       "/DefaultPackage/<version>/<file>", data archives), 404 when there is none. Paths that are
//       not plain relative names or that leave DIR (also through symbolic links) get 404.
// In the configuration centre's replies and in route files ("/Bramblo/*.txt") the marks
// "{{SERVER}}" and "{{HOST}}" are replaced by "http://127.0.0.1:<port>" and "127.0.0.1:<port>",
// so the folder need not know the port. --delay-ms waits before every file reply (to watch a
// download progress). Each request is logged on standard error unless --quiet.
//
// --rpc also starts the RPC gateway of rpc_gateway.h: TCP, KCP and WebSocket on free ports of
// 127.0.0.1, HTTP on "/api/ccr", "/api/ccr2", "/api/cer" and "/api/cer2" of this port. The port
// file then holds, after the HTTP port, the lines "tcp <port>", "kcp <port>" and "ws <port>", and
// the marks "{{TCP_PORT}}", "{{KCP_PORT}}" and "{{WS_URL}}" ("ws://127.0.0.1:<port>") are replaced
// as the others. --rpc-json: calls without payload are answered in JSON (else Protocol Buffers).
#define CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <boost/json.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "rpc_gateway.h"

namespace fs = std::filesystem;
namespace json = boost::json;

namespace {

struct Options {
  fs::path root;
  int port = 0;
  fs::path port_file;
  long idle_timeout = 0;  // seconds; 0: none
  long delay_ms = 0;
  bool quiet = false;
  bool rpc = false;
  bool rpc_json = false;
};

int Usage() {
  std::cerr << "usage: tarsk_devserver --root DIR [--port N] [--port-file FILE] [--idle-timeout SECONDS]"
               " [--delay-ms N] [--quiet] [--rpc [--rpc-json]]\n";
  return 2;
}

bool ParseNumber(const char* text, long max, long& out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno || !end || *end || end == text || v < 0 || v > max) return false;
  out = v;
  return true;
}

std::optional<std::string> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::string s{std::istreambuf_iterator<char>(in), {}};
  if (in.bad()) return std::nullopt;
  return s;
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

// DIR + relative, or absent when relative is not a plain relative name or resolves outside DIR.
std::optional<fs::path> Contained(const fs::path& root, const std::string& relative) {
  if (relative.empty() || relative.find('\0') != std::string::npos || relative.find('\\') != std::string::npos) {
    return std::nullopt;
  }
  fs::path rel(relative);
  if (rel.is_absolute()) return std::nullopt;
  for (const auto& part : rel) {
    if (part == ".." || part == ".") return std::nullopt;
  }
  std::error_code ec;
  fs::path full = fs::weakly_canonical(root / rel, ec);
  if (ec) return std::nullopt;
  auto r = full.begin();
  for (auto it = root.begin(); it != root.end(); ++it, ++r) {
    if (r == full.end() || *r != *it) return std::nullopt;
  }
  return full;
}

std::string ContentType(const fs::path& p) {
  std::string ext = p.extension().string();
  if (ext == ".json") return "application/json";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  if (ext == ".zip") return "application/zip";
  return "application/octet-stream";
}

class DevServer {
 public:
  explicit DevServer(Options o) : opt_(std::move(o)) {}

  int Bind() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    server_.set_keep_alive_timeout(1);
    if (opt_.port == 0) {
      port_ = server_.bind_to_any_port("127.0.0.1");
    } else {
      port_ = server_.bind_to_port("127.0.0.1", opt_.port) ? opt_.port : -1;
    }
    return port_;
  }
  bool Listen() { return server_.listen_after_bind(); }
  void Stop() { server_.stop(); }
  std::chrono::steady_clock::time_point LastActivity() const {
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(last_activity_.load()));
  }
  void Touch() { last_activity_ = std::chrono::steady_clock::now().time_since_epoch().count(); }

 private:
  void Serve(const httplib::Request& req, httplib::Response& res) {
    Touch();
    if (gateway_ && (req.path == "/api/ccr" || req.path == "/api/cer" || req.path == "/api/ccr2" ||
                     req.path == "/api/cer2")) {
      const bool with_reply = req.path.size() == 8;
      auto reply = gateway_->ServeHttp(req.get_param_value("r"), req.body, with_reply);
      res.set_content(reply.value_or(""), "application/octet-stream");
      Touch();
      return;
    }
    if (req.path == "/api/ccenter/getcfg") {
      ServeCCenter(req, res);
    } else {
      ServeFile(req, res);
    }
    Touch();
    if (!opt_.quiet) {
      std::lock_guard<std::mutex> lock(log_mutex_);
      // The status is still unset (-1) for a reply that went the default way.
      std::cerr << "devserver: " << req.method << " " << req.path << " -> " << (res.status < 0 ? 200 : res.status) << " (" << res.body.size()
                << " bytes)\n";
    }
  }

  std::string Marked(std::string text) const {
    const std::string host = "127.0.0.1:" + std::to_string(port_);
    ReplaceAll(text, "{{SERVER}}", "http://" + host);
    ReplaceAll(text, "{{HOST}}", host);
    if (gateway_) {
      ReplaceAll(text, "{{TCP_PORT}}", std::to_string(gateway_->TcpPort()));
      ReplaceAll(text, "{{KCP_PORT}}", std::to_string(gateway_->KcpPort()));
      ReplaceAll(text, "{{WS_URL}}", "ws://127.0.0.1:" + std::to_string(gateway_->WebSocketPort()));
    }
    return text;
  }

 public:
  // Starts the RPC gateway; its ports for the port file.
  std::string StartRpc() {
    gateway_ = std::make_unique<DevRpc::RpcGateway>(
        opt_.root, opt_.rpc_json, [this](std::string t) { return Marked(std::move(t)); }, opt_.quiet);
    return "tcp " + std::to_string(gateway_->TcpPort()) + "\nkcp " + std::to_string(gateway_->KcpPort()) + "\nws " +
           std::to_string(gateway_->WebSocketPort()) + "\n";
  }

 private:

  void NotFound(httplib::Response& res, const std::string& why) {
    res.status = 404;
    res.set_content(why + "\n", "text/plain; charset=utf-8");
  }

  void ServeCCenter(const httplib::Request& req, httplib::Response& res) {
    std::string spaces = req.get_param_value("name_space");
    json::object merged;
    bool any = false;
    std::size_t start = 0;
    while (start <= spaces.size()) {
      std::size_t end = spaces.find('|', start);
      if (end == std::string::npos) end = spaces.size();
      std::string name = spaces.substr(start, end - start);
      start = end + 1;
      if (name.empty()) continue;
      auto path = Contained(opt_.root, "ccenter/" + name + ".json");
      if (!path || !fs::is_regular_file(*path)) continue;
      auto text = ReadFile(*path);
      json::error_code ec;
      json::value v = text ? json::parse(*text, ec) : json::value();
      if (!text || ec || !v.is_object()) return NotFound(res, "ccenter/" + name + ".json is no JSON object");
      for (const auto& [k, member] : v.as_object()) {
        if (!member.is_string()) return NotFound(res, "ccenter/" + name + ".json: \"" + std::string(k) + "\" is no text");
        merged[k] = json::string(Marked(std::string(member.as_string())));
      }
      any = true;
    }
    if (!any) return NotFound(res, "no configuration for name_space " + spaces);
    res.set_content(json::serialize(merged), "application/json");
  }

  void ServeFile(const httplib::Request& req, httplib::Response& res) {
    std::string relative = req.path.size() > 1 ? req.path.substr(1) : "";
    auto path = Contained(opt_.root, relative);
    if (!path || !fs::is_regular_file(*path)) return NotFound(res, "not found: " + req.path);
    auto bytes = ReadFile(*path);
    if (!bytes) return NotFound(res, "unreadable: " + req.path);
    if (opt_.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(opt_.delay_ms));
    if (relative.rfind("Bramblo/", 0) == 0 && path->extension() == ".txt") *bytes = Marked(std::move(*bytes));
    res.set_content(std::move(*bytes), ContentType(*path));
  }

  Options opt_;
  httplib::Server server_;
  int port_ = -1;
  std::atomic<std::chrono::steady_clock::rep> last_activity_{std::chrono::steady_clock::now().time_since_epoch().count()};
  std::mutex log_mutex_;
  std::unique_ptr<DevRpc::RpcGateway> gateway_;
};

bool WritePortFile(const fs::path& file, int port, const std::string& more) {
  fs::path tmp = file;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << port << "\n" << more;
    if (!out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(tmp, file, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    long v = 0;
    if (a == "--quiet") {
      opt.quiet = true;
      continue;
    }
    if (a == "--rpc" || a == "--rpc-json") {
      opt.rpc = true;
      opt.rpc_json = opt.rpc_json || a == "--rpc-json";
      continue;
    }
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    if (a == "--root") {
      opt.root = value;
    } else if (a == "--port" && ParseNumber(value, 65535, v)) {
      opt.port = static_cast<int>(v);
    } else if (a == "--port-file") {
      opt.port_file = value;
    } else if (a == "--idle-timeout" && ParseNumber(value, 86400 * 365, v)) {
      opt.idle_timeout = v;
    } else if (a == "--delay-ms" && ParseNumber(value, 60000, v)) {
      opt.delay_ms = v;
    } else {
      return Usage();
    }
  }
  if (opt.root.empty()) return Usage();
  std::error_code ec;
  opt.root = fs::canonical(opt.root, ec);
  if (ec || !fs::is_directory(opt.root)) {
    std::cerr << "tarsk_devserver: no folder " << opt.root << "\n";
    return 1;
  }

  // Signals are taken by the watcher thread only.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  DevServer server(opt);
  int port = server.Bind();
  if (port <= 0) {
    std::cerr << "tarsk_devserver: cannot bind 127.0.0.1:" << opt.port << "\n";
    return 1;
  }
  std::string rpc_ports;
  if (opt.rpc) {
    rpc_ports = server.StartRpc();
  }
  std::cout << "http://127.0.0.1:" << port << std::endl;
  if (!opt.port_file.empty() && !WritePortFile(opt.port_file, port, rpc_ports)) {
    std::cerr << "tarsk_devserver: cannot write " << opt.port_file << "\n";
    return 1;
  }

  std::atomic<bool> done{false};
  std::string stopped_by;
  std::thread watcher([&] {
    const timespec tick{0, 200 * 1000 * 1000};
    while (!done) {
      int sig = sigtimedwait(&stop_signals, nullptr, &tick);
      if (sig == SIGINT || sig == SIGTERM) {
        stopped_by = sig == SIGINT ? "SIGINT" : "SIGTERM";
        break;
      }
      if (opt.idle_timeout > 0 && std::chrono::steady_clock::now() - server.LastActivity() >
                                      std::chrono::seconds(opt.idle_timeout)) {
        stopped_by = "idle time-out";
        break;
      }
    }
    server.Stop();
  });
  bool ok = server.Listen();
  done = true;
  server.Stop();
  watcher.join();
  if (!opt.quiet) std::cerr << "tarsk_devserver: stopped (" << (stopped_by.empty() ? "listen ended" : stopped_by) << ")\n";
  return ok || !stopped_by.empty() ? 0 : 1;
}
