#include "platform/http/http_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/frame_loop.h"
#include "platform/task/main_thread_queue.h"

namespace Platform {
namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("curl_global_init failed");
  });
}

struct EasyDeleter {
  void operator()(CURL* h) const noexcept { curl_easy_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const noexcept { curl_slist_free_all(l); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const noexcept { curl_multi_cleanup(m); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const noexcept { curl_url_cleanup(u); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;
using MultiPtr = std::unique_ptr<CURLM, MultiDeleter>;
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view TrimLine(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// Nothing can be sent to an address that does not parse or names another scheme.
std::optional<std::string> CheckUrl(const std::string& url) {
  UrlPtr u(curl_url());
  if (!u) return "Out of memory";
  if (curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return "Malformed URL: " + url;
  char* scheme = nullptr;
  if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return "Malformed URL: " + url;
  std::string s(scheme);
  curl_free(scheme);
  if (s != "http" && s != "https") return "Unsupported protocol: " + s;
  return std::nullopt;
}

}  // namespace

std::string HttpResponse::Error() const {
  if (IsSuccess()) return {};
  if (!StatusLine.empty()) return StatusLine;
  return "HTTP/1.1 " + std::to_string(Status);
}

std::optional<std::string> HttpResponse::Header(std::string_view name) const {
  for (const auto& [k, v] : Headers)
    if (EqualsNoCase(k, name)) return v;
  return std::nullopt;
}

namespace {

constexpr std::size_t kMaxPendingBytes = 8u << 20;  // per transfer, between two polls

// The MD5 of a body file, worked out as it is written.
class Md5Sink {
 public:
  Md5Sink() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_md5(), nullptr) != 1) throw std::runtime_error("MD5 digest unavailable");
  }
  void Update(const char* data, std::size_t len) { EVP_DigestUpdate(ctx_.get(), data, len); }
  std::string Hex() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx_.get(), md, &len);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
      out += kHex[md[i] >> 4];
      out += kHex[md[i] & 15];
    }
    return out;
  }

 private:
  struct Free {
    void operator()(EVP_MD_CTX* c) const noexcept { EVP_MD_CTX_free(c); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> ctx_;
};

// Writes one body file on a thread of its own and works out its MD5 on the way, so that disk
// writes and hashing run beside the network thread (and beside each other across transfers).
// The network thread pushes copies of the chunks and Finish()es it; once everything is written
// (flushed when asked, closed) the writer calls on_done from its own thread; Join() then reads.
class FileWriter {
 public:
  FileWriter(int fd, std::filesystem::path path, std::function<void()> on_room, std::function<void()> on_done)
      : fd_(fd), path_(std::move(path)), on_room_(std::move(on_room)), on_done_(std::move(on_done)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~FileWriter() {
    Finish(false);
    Join();
  }
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  void Push(const char* data, std::size_t len) {
    std::lock_guard lock(mu_);
    queue_.emplace_back(data, len);
    queued_ += len;
    wake_.notify_one();
  }
  std::size_t Queued() {
    std::lock_guard lock(mu_);
    return queued_;
  }
  bool Failed() const { return failed_.load(std::memory_order_acquire); }
  void Finish(bool sync) {
    std::lock_guard lock(mu_);
    if (finishing_) return;
    finishing_ = true;
    sync_ = sync;
    wake_.notify_one();
  }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  // After Join(): why it failed ("" when it did not) and the MD5 of what it wrote.
  const std::string& Error() const { return error_; }
  const std::string& Md5() const { return md5_hex_; }

 private:
  void Run() {
    for (;;) {
      std::deque<std::string> chunks;
      bool finishing = false, sync = false;
      {
        std::unique_lock lock(mu_);
        wake_.wait(lock, [this] { return !queue_.empty() || finishing_; });
        chunks.swap(queue_);
        finishing = finishing_;
        sync = sync_;
      }
      std::size_t done = 0;
      for (const auto& c : chunks) {
        if (error_.empty()) Write(c);
        done += c.size();
      }
      bool room = false, more = false;
      {
        std::lock_guard lock(mu_);
        room = queued_ >= kMaxPendingBytes && queued_ - done < kMaxPendingBytes;  // a paused transfer may go on
        queued_ -= done;
        more = !queue_.empty();
      }
      if (room && on_room_) on_room_();
      if (more || !finishing) continue;
      if (error_.empty() && sync && ::fdatasync(fd_) != 0) SetError("cannot flush " + path_.string() + ": " + std::strerror(errno));
      if (::close(std::exchange(fd_, -1)) != 0 && error_.empty()) SetError("cannot close " + path_.string() + ": " + std::strerror(errno));
      md5_hex_ = md5_.Hex();
      if (on_done_) on_done_();
      return;
    }
  }
  void Write(std::string_view rest) {
    md5_.Update(rest.data(), rest.size());
    while (!rest.empty()) {
      ssize_t w = ::write(fd_, rest.data(), rest.size());
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        SetError("cannot write " + path_.string() + ": " + std::strerror(errno));
        return;
      }
      rest.remove_prefix(static_cast<std::size_t>(w));
    }
  }
  void SetError(std::string e) {
    error_ = std::move(e);
    failed_.store(true, std::memory_order_release);
  }

  int fd_;
  std::filesystem::path path_;
  std::function<void()> on_room_, on_done_;
  Md5Sink md5_;
  std::string error_, md5_hex_;
  std::atomic<bool> failed_{false};
  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::string> queue_;
  std::size_t queued_ = 0;
  bool finishing_ = false, sync_ = false;
  std::thread thread_;
};

// What the client's thread tells the polling thread: the lock over the shared fields, and an
// event count that Wait watches.
struct Signal {
  std::mutex mu;
  std::condition_variable arrived;
  std::uint64_t events = 0, polled_events = 0;
  void Notify() {  // under mu
    ++events;
    arrived.notify_all();
  }
};

}  // namespace

// One exchange. Fields are grouped by who touches them: the polling thread, the client's thread,
// or both under Impl::mu. The client's thread takes a transfer only through Impl::submitted (under
// the lock) and gives it back through `finished` (under the lock); the polling thread frees it
// only after that.
struct Transfer {
  // Set up by Send before the hand-over; then the client's thread drives the easy handle.
  std::uint64_t id = 0;
  EasyPtr easy;
  SlistPtr headers;
  std::string post_body;  // must outlive the transfer (curl reads it in place)
  std::shared_ptr<HttpSlots> slots;
  std::filesystem::path body_file;
  std::uint64_t body_file_max = 0;
  bool body_file_sync = false;
  std::optional<std::uint64_t> expected_bytes;
  std::string expected_md5;
  bool urgent = false;
  char errbuf[CURL_ERROR_SIZE] = {};

  // Polling thread only.
  HttpResponse response;
  TaskCompletionSource<HttpResponse> tcs;
  std::function<bool(std::string_view)> on_body;
  std::function<void(std::int64_t, std::int64_t)> on_progress;
  std::function<bool()> is_cancelled;
  std::size_t max_body = 0;
  std::int64_t last_progress = -1;
  std::string reject_reason;          // why the polling side stopped the transfer
  std::exception_ptr callback_error;  // thrown by a user callback, rethrown into the task
  bool abort_sent = false;

  // Client's thread only (read by the polling thread once `finished` is seen).
  bool in_multi = false;
  std::unique_ptr<FileWriter> writer;  // with a body file
  CURLcode net_code = CURLE_OK;        // the network's outcome, while the writer finishes
  std::uint64_t written = 0;
  std::string worker_reason;  // why the client's thread stopped the transfer
  std::string status_line;
  HttpHeaders reply_headers;
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string effective_url;
  std::string body_md5;
  bool holds_slot = false;  // failed: the slot is given back by the polling thread, a Poll later

  // Both threads, under Impl::mu.
  std::string pending;  // body bytes not yet handed over
  bool paused = false;
  curl_off_t dlnow = 0, dltotal = 0;
  bool finished = false;

  Signal* signal = nullptr;

  static size_t OnWrite(char* data, size_t size, size_t n, void* self_ptr);
  static size_t OnHeader(char* data, size_t size, size_t n, void* self_ptr);
  static int OnProgress(void* self_ptr, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t);
};

struct HttpClient::Impl {
  MultiPtr multi;
  std::vector<std::unique_ptr<Transfer>> transfers;  // polling thread: every open exchange, in send order

  Signal sig;  // guards the shared fields of the transfers and these:
  std::vector<Transfer*> submitted;
  std::vector<std::uint64_t> aborts;  // by id: the transfer may have finished (and be freed) meanwhile
  std::uint64_t next_id = 1;          // polling thread
  std::vector<std::shared_ptr<HttpSlots>> releases;  // slots held by failed exchanges, given back
  std::vector<Transfer*> files_done;                  // their writers have finished
  bool unpause = false;
  bool stop = false;

  // Polling thread only: slots of exchanges completed by this Poll, given back by the next one.
  std::vector<std::shared_ptr<HttpSlots>> completed_holds;

  // Client's thread only.
  std::vector<Transfer*> active, waiting;
  std::thread worker;

  Impl() : multi(curl_multi_init()) {
    if (!multi) throw std::runtime_error("curl_multi_init failed");
    // curl sizes its connection cache by the transfers running at that moment: after a burst it
    // would close the idle connections and reopen them for the next one.
    curl_multi_setopt(multi.get(), CURLMOPT_MAXCONNECTS, 64L);
    worker = std::thread([this] { Run(); });
  }

  ~Impl() {
    {
      std::lock_guard lock(sig.mu);
      stop = true;
    }
    curl_multi_wakeup(multi.get());
    worker.join();
    for (auto& t : transfers) {
      if (t->in_multi) curl_multi_remove_handle(multi.get(), t->easy.get());
      t->writer.reset();  // finishes and joins it
      t->tcs.TrySetException(std::make_exception_ptr(HttpError(HttpErrorKind::Aborted, "Request aborted")));
    }
    transfers.clear();
  }

  // Polling thread: completes a transfer the client's thread has finished, and frees it.
  void Finish(Transfer* t);

  // ---- the client's thread ----

  void Run() {
    for (;;) {
      std::vector<Transfer*> add;
      std::vector<std::uint64_t> stop_these;
      std::vector<std::shared_ptr<HttpSlots>> given_back;
      std::vector<Transfer*> written_out;
      bool resume = false;
      {
        std::lock_guard lock(sig.mu);
        if (stop) return;
        add.swap(submitted);
        stop_these.swap(aborts);
        given_back.swap(releases);
        written_out.swap(files_done);
        resume = std::exchange(unpause, false);
      }
      for (Transfer* t : written_out) {
        t->writer->Join();
        if (t->net_code == CURLE_OK && !t->writer->Error().empty()) {
          t->worker_reason = t->writer->Error();
          t->net_code = CURLE_WRITE_ERROR;
        }
        t->body_md5 = t->writer->Md5();
        t->writer.reset();
        Complete(t, t->net_code);
      }
      std::size_t urgent_at = 0;
      for (Transfer* t : add) {
        if (t->urgent)
          waiting.insert(waiting.begin() + static_cast<std::ptrdiff_t>(urgent_at++), t);
        else
          waiting.push_back(t);
      }
      for (std::uint64_t id : stop_these) Abort(id);  // before any slot is given back
      for (auto& slots : given_back) --slots->running_;
      if (resume) Resume();
      StartWaiting();
      int running = 0;
      curl_multi_perform(multi.get(), &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
        if (t) Done(t, msg->data.result);
      }
      if (StartWaiting()) continue;  // freed slots: start the next ones at once
      curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    }
  }

  // Starts waiting transfers whose slots allow it, in order; true when any started.
  bool StartWaiting() {
    bool started = false;
    for (auto it = waiting.begin(); it != waiting.end();) {
      Transfer* t = *it;
      if (t->slots && t->slots->running_ >= t->slots->max_) {
        ++it;
        continue;
      }
      it = waiting.erase(it);
      Start(t);
      started = true;
    }
    return started;
  }

  void Start(Transfer* t) {
    if (t->slots) ++t->slots->running_;
    if (!t->body_file.empty()) {
      ::unlink(t->body_file.c_str());  // never write through a link left at that name
      const int fd = ::open(t->body_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
      if (fd < 0) {
        t->worker_reason = "cannot create " + t->body_file.string() + ": " + std::strerror(errno);
        Done(t, CURLE_WRITE_ERROR);
        return;
      }
      t->writer = std::make_unique<FileWriter>(
          fd, t->body_file,
          [this] {
            {
              std::lock_guard lock(sig.mu);
              unpause = true;
            }
            curl_multi_wakeup(multi.get());
          },
          [this, t] {
            {
              std::lock_guard lock(sig.mu);
              files_done.push_back(t);
            }
            curl_multi_wakeup(multi.get());
          });
    }
    if (curl_multi_add_handle(multi.get(), t->easy.get()) != CURLM_OK) {
      t->worker_reason = "Request could not be started";
      Done(t, CURLE_FAILED_INIT);
      return;
    }
    t->in_multi = true;
    active.push_back(t);
  }

  // Stops the transfer of that id if it is still waiting or running (else it finished already).
  void Abort(std::uint64_t id) {
    auto has = [id](Transfer* t) { return t->id == id; };
    if (auto w = std::find_if(waiting.begin(), waiting.end(), has); w != waiting.end()) {
      Transfer* t = *w;
      waiting.erase(w);
      t->slots.reset();  // it never had one
      Done(t, CURLE_ABORTED_BY_CALLBACK);
    } else if (auto a = std::find_if(active.begin(), active.end(), has); a != active.end()) {
      Done(*a, CURLE_ABORTED_BY_CALLBACK);
    }
  }

  void Resume() {
    for (Transfer* t : active) {
      bool go = false;
      {
        std::lock_guard lock(sig.mu);
        const std::size_t held = t->writer ? t->writer->Queued() : t->pending.size();
        if (t->paused && held < kMaxPendingBytes) {
          t->paused = false;
          go = true;
        }
      }
      if (go) curl_easy_pause(t->easy.get(), CURLPAUSE_CONT);  // may call OnWrite at once
    }
  }

  // The network part ended; a body file's writer finishes first (see files_done).
  void Done(Transfer* t, CURLcode code) {
    if (t->in_multi) {
      curl_multi_remove_handle(multi.get(), t->easy.get());
      t->in_multi = false;
      std::erase(active, t);
    }
    if (code == CURLE_OK) {
      curl_easy_getinfo(t->easy.get(), CURLINFO_RESPONSE_CODE, &t->status);
      char* eff = nullptr;
      if (curl_easy_getinfo(t->easy.get(), CURLINFO_EFFECTIVE_URL, &eff) == CURLE_OK && eff) t->effective_url = eff;
    }
    if (t->writer) {
      t->net_code = code;
      t->writer->Finish(code == CURLE_OK && t->body_file_sync);
      return;
    }
    Complete(t, code);
  }

  void Complete(Transfer* t, CURLcode code) {
    t->code = code;
    if (t->slots) {
      const bool failed = code != CURLE_OK || t->status < 200 || t->status >= 300 ||
                          (t->expected_bytes && t->written != *t->expected_bytes) ||
                          (!t->expected_md5.empty() && t->body_md5 != t->expected_md5);
      if (failed)
        t->holds_slot = true;
      else
        --t->slots->running_;
    }
    std::lock_guard lock(sig.mu);
    t->finished = true;
    sig.Notify();
  }
};

size_t Transfer::OnWrite(char* data, size_t size, size_t n, void* self_ptr) {
  auto* self = static_cast<Transfer*>(self_ptr);
  const size_t len = size * n;
  if (self->writer) {
    if (self->writer->Failed()) return 0;  // its reason comes with the writer's end
    if (self->written + len > self->body_file_max) {
      self->worker_reason = "Reply body larger than " + std::to_string(self->body_file_max) + " bytes";
      return 0;
    }
    if (self->writer->Queued() >= kMaxPendingBytes) {
      std::lock_guard lock(self->signal->mu);
      self->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    self->writer->Push(data, len);
    self->written += len;
    return len;
  }
  std::lock_guard lock(self->signal->mu);
  if (self->pending.size() >= kMaxPendingBytes) {
    self->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  self->pending.append(data, len);
  self->signal->Notify();
  return len;
}

size_t Transfer::OnHeader(char* data, size_t size, size_t n, void* self_ptr) {
  auto* self = static_cast<Transfer*>(self_ptr);
  const size_t len = size * n;
  std::string_view line = TrimLine(std::string_view(data, len));
  if (line.size() >= 5 && EqualsNoCase(line.substr(0, 5), "HTTP/")) {  // curl takes any case
    // A new reply (after a redirect or a 100 Continue) starts a fresh header list.
    self->status_line = std::string(line);
    self->reply_headers.clear();
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    self->reply_headers.emplace_back(std::string(TrimLine(line.substr(0, colon))),
                                     std::string(TrimLine(line.substr(colon + 1))));
  }
  return len;
}

int Transfer::OnProgress(void* self_ptr, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* self = static_cast<Transfer*>(self_ptr);
  std::lock_guard lock(self->signal->mu);
  if (self->dlnow != dlnow || self->dltotal != dltotal) {
    self->dlnow = dlnow;
    self->dltotal = dltotal;
    self->signal->Notify();
  }
  return 0;
}

HttpClient::HttpClient(HttpOptions options) : options_(std::move(options)) {
  GlobalInit();
  impl_ = std::make_unique<Impl>();
}

HttpClient::~HttpClient() = default;

HttpClient& HttpClient::Shared() {
  // The queue's statics must outlive the client, whose teardown may post to it.
  static const bool queue_ready = (MainThreadQueue::Pending(), true);
  (void)queue_ready;
  static HttpClient client;
  // Polled once per frame by the engine's frame loop, before the queue drain.
  static const std::uint64_t poller = Engine::FrameLoop::AddIoPoller([] { client.Poll(); });
  (void)poller;
  return client;
}

Task<HttpResponse> HttpClient::Send(HttpRequest request) {
  if (request.Method != "GET" && request.Method != "POST")
    return Task<HttpResponse>::FromException(
        std::make_exception_ptr(HttpError(HttpErrorKind::InvalidRequest, "Unsupported method: " + request.Method)));
  if (auto bad = CheckUrl(request.Url))
    return Task<HttpResponse>::FromException(std::make_exception_ptr(HttpError(HttpErrorKind::InvalidRequest, *bad)));

  auto t = std::make_unique<Transfer>();
  t->signal = &impl_->sig;
  t->id = impl_->next_id++;
  t->easy.reset(curl_easy_init());
  if (!t->easy) throw std::runtime_error("curl_easy_init failed");
  CURL* e = t->easy.get();
  t->on_body = std::move(request.OnBody);
  t->on_progress = std::move(request.OnProgress);
  t->is_cancelled = std::move(request.IsCancelled);
  t->max_body = options_.MaxBodyBytes;
  t->slots = std::move(request.Slots);
  t->body_file = std::move(request.BodyFile);
  t->body_file_max = request.BodyFileMaxBytes > 0 ? request.BodyFileMaxBytes : options_.MaxBodyBytes;
  t->body_file_sync = request.BodyFileSync;
  t->expected_bytes = request.ExpectedBodyBytes;
  t->expected_md5 = std::move(request.ExpectedBodyMD5);
  t->urgent = request.Urgent;

  curl_easy_setopt(e, CURLOPT_URL, request.Url.c_str());
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options_.CaFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options_.CaFile.c_str());
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, std::max(1L, options_.ConnectTimeoutSeconds));
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, options_.StallBytesPerSecond));
  const long stall = request.StallTimeoutSeconds > 0 ? request.StallTimeoutSeconds : options_.StallTimeoutSeconds;
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, stall));
  if (request.TotalTimeoutSeconds > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT, request.TotalTimeoutSeconds);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024L);

  curl_slist* headers = nullptr;
  auto add_header = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(headers, line.c_str());
    if (!next) {
      curl_slist_free_all(headers);
      throw std::runtime_error("curl_slist_append failed");
    }
    headers = next;
  };
  for (const auto& [k, v] : request.Headers) add_header(k + ": " + v);
  if (request.Method == "POST") {
    t->post_body = request.Body.value_or(std::string());
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->post_body.data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->post_body.size()));
    add_header("Expect:");  // no 100-continue round trip before larger bodies
  }
  t->headers.reset(headers);
  if (headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);

  auto task = t->tcs.GetTask();
  {
    std::lock_guard lock(impl_->sig.mu);
    impl_->submitted.push_back(t.get());
  }
  impl_->transfers.push_back(std::move(t));
  curl_multi_wakeup(impl_->multi.get());
  return task;
}

Task<HttpResponse> HttpClient::Get(std::string url) {
  HttpRequest r;
  r.Url = std::move(url);
  return Send(std::move(r));
}

Task<HttpResponse> HttpClient::PostForm(std::string url) {
  HttpRequest r;
  r.Method = "POST";
  r.Url = std::move(url);
  r.Headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  r.Body = std::string();
  return Send(std::move(r));
}

Task<HttpResponse> HttpClient::PostRaw(std::string url, std::string body, HttpHeaders headers) {
  HttpRequest r;
  r.Method = "POST";
  r.Url = std::move(url);
  r.Headers = std::move(headers);
  r.Body = std::move(body);
  return Send(std::move(r));
}

std::size_t HttpClient::Poll() {
  Impl& im = *impl_;
  if (im.transfers.empty() && im.completed_holds.empty()) return 0;
  // Slots held by the exchanges the previous Poll completed go back at the end of this one, after
  // the cancellations of this one: their requesters have had the queue drain to send retries.
  std::vector<std::shared_ptr<HttpSlots>> give_back = std::exchange(im.completed_holds, {});
  struct Work {
    Transfer* t;
    std::string bytes;
    curl_off_t now, total;
    bool finished;
  };
  std::vector<Work> work;
  bool resume = false;
  {
    std::lock_guard lock(im.sig.mu);
    im.sig.polled_events = im.sig.events;
    work.reserve(im.transfers.size());
    for (auto& t : im.transfers) {
      work.push_back({t.get(), std::exchange(t->pending, {}), t->dlnow, t->dltotal, t->finished});
      if (t->paused) resume = true;
    }
    if (resume) im.unpause = true;
  }
  if (resume) curl_multi_wakeup(im.multi.get());

  auto abort = [&im](Transfer* t, std::string reason) {
    if (t->abort_sent) return;
    t->abort_sent = true;
    if (t->reject_reason.empty()) t->reject_reason = std::move(reason);
    {
      std::lock_guard lock(im.sig.mu);
      im.aborts.push_back(t->id);
    }
    curl_multi_wakeup(im.multi.get());
  };
  // Callbacks may Send (which appends to transfers) but only Poll removes, so the pointers hold.
  for (auto& w : work) {
    Transfer* t = w.t;
    try {
      if (!w.bytes.empty() && !t->abort_sent) {
        if (t->on_body) {
          if (!t->on_body(w.bytes)) abort(t, "Body rejected by the receiver");
        } else if (t->response.Body.size() + w.bytes.size() > t->max_body) {
          abort(t, "Reply body larger than " + std::to_string(t->max_body) + " bytes");
        } else {
          t->response.Body += w.bytes;
        }
      }
      if (t->on_progress && w.now != t->last_progress && !t->abort_sent) {
        t->last_progress = w.now;
        t->on_progress(w.now, w.total > 0 ? w.total : -1);
      }
      if (!w.finished && !t->abort_sent && t->is_cancelled && t->is_cancelled()) abort(t, "Request cancelled");
    } catch (...) {
      if (!t->callback_error) t->callback_error = std::current_exception();
      abort(t, "callback failed");
    }
    if (w.finished) im.Finish(t);
  }
  if (!give_back.empty()) {
    {
      std::lock_guard lock(im.sig.mu);
      for (auto& slots : give_back) im.releases.push_back(std::move(slots));
    }
    curl_multi_wakeup(im.multi.get());
  }
  return im.transfers.size();
}

void HttpClient::Impl::Finish(Transfer* t) {
  auto& list = transfers;
  auto it = std::find_if(list.begin(), list.end(), [t](const auto& p) { return p.get() == t; });
  if (it == list.end()) return;
  std::unique_ptr<Transfer> owned = std::move(*it);
  list.erase(it);
  if (t->holds_slot) completed_holds.push_back(t->slots);

  if (t->callback_error) {
    t->tcs.TrySetException(t->callback_error);
    return;
  }
  if (t->code != CURLE_OK || !t->reject_reason.empty()) {
    std::string text = !t->reject_reason.empty()   ? t->reject_reason
                       : !t->worker_reason.empty() ? t->worker_reason
                       : t->errbuf[0]              ? std::string(t->errbuf)
                                                   : std::string(curl_easy_strerror(t->code));
    const bool invalid = t->code == CURLE_URL_MALFORMAT || t->code == CURLE_UNSUPPORTED_PROTOCOL;
    HttpError err(invalid ? HttpErrorKind::InvalidRequest : HttpErrorKind::Transport, text);
    err.SetTimeout(t->code == CURLE_OPERATION_TIMEDOUT);
    t->tcs.TrySetException(std::make_exception_ptr(err));
    return;
  }
  t->response.Status = t->status;
  t->response.Url = std::move(t->effective_url);
  t->response.StatusLine = std::move(t->status_line);
  t->response.Headers = std::move(t->reply_headers);
  t->response.BodyBytes = t->written;
  t->response.BodyMD5 = std::move(t->body_md5);
  t->tcs.TrySetResult(std::move(t->response));
}

void HttpClient::Wait(int timeout_ms) {
  Impl& im = *impl_;
  if (im.transfers.empty()) return;
  std::unique_lock lock(im.sig.mu);
  im.sig.arrived.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                          [&im] { return im.sig.events != im.sig.polled_events; });
}

std::size_t HttpClient::Running() const noexcept { return impl_->transfers.size(); }

}  // namespace Platform
