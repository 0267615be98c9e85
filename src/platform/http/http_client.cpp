#include "platform/http/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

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

struct Transfer {
  EasyPtr easy;
  SlistPtr headers;
  std::string post_body;  // must outlive the transfer (curl reads it in place)
  HttpResponse response;
  TaskCompletionSource<HttpResponse> tcs;
  std::function<bool(std::string_view)> on_body;
  std::function<void(std::int64_t, std::int64_t)> on_progress;
  std::function<bool()> is_cancelled;
  std::size_t max_body = 0;
  std::int64_t last_progress = -1;
  std::string reject_reason;      // why a callback stopped the transfer
  std::exception_ptr callback_error;  // thrown by a user callback, rethrown into the task
  char errbuf[CURL_ERROR_SIZE] = {};

  static size_t OnWrite(char* data, size_t size, size_t n, void* self_ptr) {
    auto* self = static_cast<Transfer*>(self_ptr);
    const size_t len = size * n;
    try {
      if (self->on_body) {
        if (!self->on_body(std::string_view(data, len))) {
          self->reject_reason = "Body rejected by the receiver";
          return 0;
        }
      } else {
        if (self->response.Body.size() + len > self->max_body) {
          self->reject_reason = "Reply body larger than " + std::to_string(self->max_body) + " bytes";
          return 0;
        }
        self->response.Body.append(data, len);
      }
    } catch (...) {
      self->callback_error = std::current_exception();
      return 0;
    }
    return len;
  }

  static size_t OnHeader(char* data, size_t size, size_t n, void* self_ptr) {
    auto* self = static_cast<Transfer*>(self_ptr);
    const size_t len = size * n;
    std::string_view line = TrimLine(std::string_view(data, len));
    if (line.size() >= 5 && EqualsNoCase(line.substr(0, 5), "HTTP/")) {  // curl takes any case
      // A new reply (after a redirect or a 100 Continue) starts a fresh header list.
      self->response.StatusLine = std::string(line);
      self->response.Headers.clear();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      self->response.Headers.emplace_back(std::string(TrimLine(line.substr(0, colon))),
                                          std::string(TrimLine(line.substr(colon + 1))));
    }
    return len;
  }

  static int OnProgress(void* self_ptr, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto* self = static_cast<Transfer*>(self_ptr);
    try {
      if (self->is_cancelled && self->is_cancelled()) {
        self->reject_reason = "Request cancelled";
        return 1;
      }
      if (!self->on_progress || dlnow == self->last_progress) return 0;
      self->last_progress = dlnow;
      self->on_progress(dlnow, dltotal > 0 ? dltotal : -1);
    } catch (...) {
      self->callback_error = std::current_exception();
      return 1;  // aborts the transfer
    }
    return 0;
  }
};

struct HttpClient::Impl {
  MultiPtr multi;
  std::vector<std::unique_ptr<Transfer>> transfers;  // in the order they were sent
  std::vector<Transfer*> deferred;  // sent from a callback inside Poll(); added after it
  bool in_perform = false;
  int running = 0;

  Impl() : multi(curl_multi_init()) {
    if (!multi) throw std::runtime_error("curl_multi_init failed");
    // curl sizes its connection cache by the transfers running at that moment: after a burst it
    // would close the idle connections and reopen them for the next one.
    curl_multi_setopt(multi.get(), CURLMOPT_MAXCONNECTS, 64L);
  }

  ~Impl() {
    for (auto& t : transfers) {
      curl_multi_remove_handle(multi.get(), t->easy.get());
      t->tcs.TrySetException(std::make_exception_ptr(HttpError(HttpErrorKind::Aborted, "Request aborted")));
    }
    transfers.clear();
  }

  void Finish(CURL* easy, CURLcode code) {
    auto it = std::find_if(transfers.begin(), transfers.end(), [easy](const auto& t) { return t->easy.get() == easy; });
    if (it == transfers.end()) return;
    std::unique_ptr<Transfer> t = std::move(*it);
    transfers.erase(it);
    curl_multi_remove_handle(multi.get(), easy);

    if (t->callback_error) {
      t->tcs.TrySetException(t->callback_error);
      return;
    }
    if (code != CURLE_OK) {
      std::string text = !t->reject_reason.empty() ? t->reject_reason
                         : t->errbuf[0] ? std::string(t->errbuf)
                                        : std::string(curl_easy_strerror(code));
      const bool invalid = code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL;
      HttpError err(invalid ? HttpErrorKind::InvalidRequest : HttpErrorKind::Transport, text);
      err.SetTimeout(code == CURLE_OPERATION_TIMEDOUT);
      t->tcs.TrySetException(std::make_exception_ptr(err));
      return;
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    t->response.Status = status;
    char* eff = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &eff) == CURLE_OK && eff) t->response.Url = eff;
    t->tcs.TrySetResult(std::move(t->response));
  }
};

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
  t->easy.reset(curl_easy_init());
  if (!t->easy) throw std::runtime_error("curl_easy_init failed");
  CURL* e = t->easy.get();
  t->on_body = std::move(request.OnBody);
  t->on_progress = std::move(request.OnProgress);
  t->is_cancelled = std::move(request.IsCancelled);
  t->max_body = options_.MaxBodyBytes;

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
  if (impl_->in_perform) {
    impl_->deferred.push_back(t.get());
  } else if (curl_multi_add_handle(impl_->multi.get(), e) != CURLM_OK) {
    return Task<HttpResponse>::FromException(
        std::make_exception_ptr(HttpError(HttpErrorKind::Transport, "Request could not be started")));
  }
  impl_->transfers.push_back(std::move(t));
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
  if (impl_->transfers.empty()) return 0;
  impl_->in_perform = true;
  curl_multi_perform(impl_->multi.get(), &impl_->running);
  impl_->in_perform = false;
  for (Transfer* t : std::exchange(impl_->deferred, {})) {
    if (curl_multi_add_handle(impl_->multi.get(), t->easy.get()) != CURLM_OK)
      impl_->Finish(t->easy.get(), CURLE_FAILED_INIT);
  }
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(impl_->multi.get(), &left)) {
    if (msg->msg == CURLMSG_DONE) impl_->Finish(msg->easy_handle, msg->data.result);
  }
  return impl_->transfers.size();
}

void HttpClient::Wait(int timeout_ms) {
  if (impl_->transfers.empty()) return;
  curl_multi_poll(impl_->multi.get(), nullptr, 0, timeout_ms, nullptr);
}

std::size_t HttpClient::Running() const noexcept { return impl_->transfers.size(); }

}  // namespace Platform
