/*
 * Answers requests from state the test sets: files, faults per path and a throttle. The library's
 * worker threads run the requests while the test calls the public methods, so both sides share
 * that state under one mutex. Handle copies what it needs under the lock, picks a reply, and for a
 * file body gives the library a provider that sends the bytes after Handle has returned. A request
 * counts as active until Leave. The destructor wakes waiting replies before it stops the server
 * and joins its thread.
 */
#include "testing/http_server.h"

// The packaged library is built with these; its classes must be seen with the same layout.
#define CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace Testing {

// Keeps the httplib types out of the header, so code that includes it needs neither the library
// nor its build macros.
struct HttpServer::Impl {
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;
  bool tls = false;

  // Guards the stop flag, maps, counters, throttle and requests declared below. server, tls and
  // port are set during Start and read without it.
  mutable std::mutex mutex;
  std::condition_variable stop_cv;
  bool stopping = false;

  struct Entry {
    std::string body;
    std::string content_type;
  };
  struct FaultEntry {
    HttpFault fault = HttpFault::None;
    // Requests still to get the fault: 0 means used up, a negative count never runs out.
    int times = 0;
  };
  std::map<std::string, Entry> files;
  std::map<std::string, FaultEntry> faults;
  std::map<std::string, int> hits;
  int total_hits = 0;
  // Replies begun and not yet released, a body still being sent included; peak is the highest
  // value since the last ResetStats.
  int active = 0;
  int peak = 0;
  std::size_t chunk_bytes = 0;
  int delay_ms = 0;
  std::vector<RecordedRequest> requests;

  // The caller holds mutex. A positive count drops by one per call, so times = 2 gives the fault
  // to two requests and None to the third.
  HttpFault TakeFault(const std::string& path) {
    auto it = faults.find(path);
    if (it == faults.end() || it->second.times == 0) return HttpFault::None;
    if (it->second.times > 0) --it->second.times;
    return it->second.fault;
  }

  // Takes the mutex itself, so call it with the lock released, as Handle does after its locked
  // block; a second lock on the same thread would deadlock.
  void Leave() {
    std::lock_guard lock(mutex);
    --active;
  }

  // Waits up to ms, returning early (false) when the server stops.
  bool Pause(int ms) {
    std::unique_lock lock(mutex);
    // wait_for returns the predicate's value, true once stopping is set and false after the full
    // time, hence the negation. The mutex is free during the wait, so other requests go on.
    return !stop_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping; });
  }

  void Handle(const httplib::Request& req, httplib::Response& res) {
    Entry entry;
    HttpFault fault;
    bool found;
    std::size_t chunk;
    int delay;
    {
      // Recording, taking the fault and copying the file happen under one lock, so a Put, Remove
      // or SetThrottle made later changes the following requests and not this one.
      std::lock_guard lock(mutex);
      ++hits[req.path];
      ++total_hits;
      RecordedRequest r;
      r.Method = req.method;
      r.Path = req.path;
      // req.path comes without the query, so the raw text is cut from the target: "/a?x=1" gives
      // "x=1". Without a question mark Query stays empty.
      auto q = req.target.find('?');
      if (q != std::string::npos) r.Query = req.target.substr(q + 1);
      r.Body = req.body;
      for (const auto& [k, v] : req.headers) r.Headers.emplace(k, v);
      requests.push_back(std::move(r));
      fault = TakeFault(req.path);
      auto it = files.find(req.path);
      found = it != files.end();
      if (found) entry = it->second;
      chunk = chunk_bytes;
      delay = delay_ms;
      ++active;
      peak = std::max(peak, active);
    }
    // An unknown path is a 404 only while no fault applies; with ServerError or HtmlPage set it
    // gets that reply though no file was put there.
    if (fault == HttpFault::NotFound || (!found && fault == HttpFault::None)) {
      res.status = 404;
      res.set_content("not found: " + req.path, "text/plain");
      Leave();
      return;
    }
    if (fault == HttpFault::ServerError) {
      res.status = 500;
      res.set_content("internal error", "text/plain");
      Leave();
      return;
    }
    if (fault == HttpFault::HtmlPage) {
      res.status = 200;
      res.set_content("<html><head><title>502 Bad Gateway</title></head><body><h1>502 Bad Gateway</h1></body></html>",
                      "text/html");
      Leave();
      return;
    }
    // entry is this request's own copy, so the stored file keeps its bytes. XOR with a non-zero
    // value is sure to change the middle byte, index 2 of 5, and keeps the length. An empty body
    // has no byte to change and becomes "x".
    if (fault == HttpFault::WrongBody) {
      if (entry.body.empty())
        entry.body = "x";
      else
        entry.body[entry.body.size() / 2] = static_cast<char>(entry.body[entry.body.size() / 2] ^ 0x5A);
    }
    // The provider runs after Handle has returned and must own the body; the shared pointer lets
    // copies of the lambda use one buffer.
    auto body = std::make_shared<std::string>(std::move(entry.body));
    const std::size_t limit = fault == HttpFault::CutMidBody ? body->size() / 2 : body->size();
    const bool stall = fault == HttpFault::Stall;
    res.status = 200;
    // The full size is announced even when limit is half of it: for 9 bytes limit is 4, so the
    // client expects 9 and gets 4 before the connection closes.
    res.set_content_provider(
        body->size(), entry.content_type,
        [this, body, limit, stall, chunk, delay](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          if (stall) {
            // Headers are out; hold the body back until the server stops.
            std::unique_lock lock(mutex);
            stop_cv.wait(lock, [&] { return stopping; });
            return false;
          }
          if (offset >= limit) return false;  // closes the connection mid-body
          // The library calls again with the next offset until the body is out. A body of 10 with
          // chunk 4 goes out as 4, 4 and 2, with the delay before the second and third write. With
          // chunk 0 there is no split, and so no pause.
          std::size_t n = std::min(length, limit - offset);
          if (chunk > 0) n = std::min(n, chunk);
          if (delay > 0 && offset > 0 && !Pause(delay)) return false;
          return sink.write(body->data() + offset, n);
        },
        [this](bool) { Leave(); });
  }

  void Start(std::unique_ptr<httplib::Server> s, bool is_tls) {
    server = std::move(s);
    tls = is_tls;
    if (!server->is_valid()) throw std::runtime_error("test HTTP server: invalid setup (certificate?)");
    // One thread per kept-alive connection: enough for clients with 50 transfers in flight.
    server->new_task_queue = [] { return new httplib::ThreadPool(64); };
    server->set_tcp_nodelay(true);  // headers and body are separate writes: no Nagle wait between them
    server->set_keep_alive_max_count(1000);
    server->set_keep_alive_timeout(1);  // idle client connections must not hold up the stop
    server->set_read_timeout(30, 0);
    server->set_write_timeout(30, 0);
    auto h = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
    server->Get(".*", h);
    server->Post(".*", h);
    // Binding before the thread starts makes the port known when the constructor returns. A failed
    // bind also throws to the caller while there is no thread to join yet.
    port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("test HTTP server: bind failed");
    thread = std::thread([this] { server->listen_after_bind(); });
    // stop() only takes effect once the accept loop runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server->is_running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  ~Impl() {
    {
      std::lock_guard lock(mutex);
      // Set under the mutex, so that a reply which has just checked the flag and is about to sleep
      // cannot miss the notification. The wake-up must come before the join: the listening thread
      // ends only after its workers do, and a stalled reply would hold one for ever.
      stopping = true;
    }
    stop_cv.notify_all();
    if (server) server->stop();
    if (thread.joinable()) thread.join();
  }
};

HttpServer::HttpServer() : impl_(std::make_unique<Impl>()) {
  impl_->Start(std::make_unique<httplib::Server>(), false);
}

HttpServer::HttpServer(const std::string& cert_file, const std::string& key_file) : impl_(std::make_unique<Impl>()) {
  impl_->Start(std::make_unique<httplib::SSLServer>(cert_file.c_str(), key_file.c_str()), true);
}

HttpServer::~HttpServer() = default;

int HttpServer::Port() const { return impl_->port; }

std::string HttpServer::BaseUrl() const {
  return std::string(impl_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port);
}

void HttpServer::Put(const std::string& path, std::string body, std::string content_type) {
  std::lock_guard lock(impl_->mutex);
  impl_->files[path] = Impl::Entry{std::move(body), std::move(content_type)};
}

void HttpServer::Remove(const std::string& path) {
  std::lock_guard lock(impl_->mutex);
  impl_->files.erase(path);
}

// Replaces an earlier fault of the path together with its remaining count; HttpFault::None ends
// it.
void HttpServer::SetFault(const std::string& path, HttpFault fault, int times) {
  std::lock_guard lock(impl_->mutex);
  impl_->faults[path] = Impl::FaultEntry{fault, times};
}

void HttpServer::SetThrottle(std::size_t chunk_bytes, int delay_ms) {
  std::lock_guard lock(impl_->mutex);
  impl_->chunk_bytes = chunk_bytes;
  impl_->delay_ms = delay_ms;
}

int HttpServer::Hits(const std::string& path) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->hits.find(path);
  return it == impl_->hits.end() ? 0 : it->second;
}

int HttpServer::TotalHits() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->total_hits;
}

int HttpServer::PeakConcurrency() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->peak;
}

std::vector<RecordedRequest> HttpServer::Requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

void HttpServer::ResetStats() {
  std::lock_guard lock(impl_->mutex);
  impl_->hits.clear();
  impl_->total_hits = 0;
  // Replies in flight will still call Leave, so active is kept and the peak restarts from it, not
  // from 0. Files, faults and throttle stay as they are.
  impl_->peak = impl_->active;
  impl_->requests.clear();
}

// The address is an IP entry in subjectAltName because TLS clients look there when they connect by
// address. The tool's output is discarded, which leaves the exit status as the only sign of
// failure.
bool MakeSelfSignedCert(const std::string& dir) {
  const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
                          " -addext subjectAltName=IP:127.0.0.1,DNS:localhost"
                          " -keyout '" + dir + "/key.pem' -out '" + dir + "/cert.pem' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

}  // namespace Testing

// The packaged server library is not built with ThreadSanitizer, so its internal hand-overs
// between its own worker threads are invisible to it; only its interceptor calls are. Our code
// around it (the handlers above) is instrumented and stays checked.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libcpp-httplib.so\n"
         "race:libcpp-httplib.so\n";
}
