#include "platform/assets/downloader.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace Platform {

namespace fs = std::filesystem;

namespace {

// An open temporary file: closed (and on failure removed) when dropped.
class TempFile {
 public:
  explicit TempFile(fs::path path) : path_(std::move(path)) {}
  ~TempFile() {
    Close();
    if (!kept_) {
      std::error_code ec;
      fs::remove(path_, ec);
    }
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  std::string Open() {
    std::error_code ec;
    fs::create_directories(path_.parent_path(), ec);
    fs::remove(path_, ec);  // never write through a link left at the temporary name
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) return "cannot create " + path_.string() + ": " + std::strerror(errno);
    return {};
  }
  std::string Write(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return "cannot write " + path_.string() + ": " + std::strerror(errno);
      }
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }
  std::string Finish(bool durable) {
    if (durable && ::fdatasync(fd_) != 0) return "cannot flush " + path_.string() + ": " + std::strerror(errno);
    if (::close(std::exchange(fd_, -1)) != 0) return "cannot close " + path_.string() + ": " + std::strerror(errno);
    return {};
  }
  // Renames into place; the temporary name is then gone.
  std::string MoveTo(const fs::path& target) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    fs::rename(path_, target, ec);
    if (ec) return "cannot move " + path_.string() + " to " + target.string() + ": " + ec.message();
    kept_ = true;
    return {};
  }

 private:
  void Close() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }
  fs::path path_;
  int fd_ = -1;
  bool kept_ = false;
};

struct Md5 {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
  Md5() {
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) throw std::runtime_error("MD5 digest unavailable");
  }
  void Update(std::string_view d) { EVP_DigestUpdate(ctx.get(), d.data(), d.size()); }
  std::string Hex() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.get(), md, &len);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    for (unsigned i = 0; i < len; ++i) {
      s += kHex[md[i] >> 4];
      s += kHex[md[i] & 15];
    }
    return s;
  }
};

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

struct ResourceDownloader::State : std::enable_shared_from_this<State> {
  ResourceDownloader* owner = nullptr;  // null once the downloader is gone: no more callbacks
  HttpClient* http = nullptr;
  DownloaderOptions options;
  std::vector<DownloadFile> files;
  std::size_t next = 0;
  int workers = 0;
  bool started = false;
  bool stop = false;
  bool failed = false;
  bool done = false;
  int current_count = 0;
  std::int64_t total_bytes = 0;
  std::int64_t current_bytes = 0;
  TaskCompletionSource<bool> outcome;

  void Progress() {
    if (owner && owner->OnDownloadProgress)
      owner->OnDownloadProgress(static_cast<int>(files.size()), current_count, total_bytes, current_bytes);
  }

  void Fail(const std::string& name, const std::string& error) {
    if (failed || stop) return;
    failed = true;
    stop = true;
    if (owner && owner->OnDownloadError) owner->OnDownloadError(name, error);
  }

  void Complete() {
    if (done) return;
    done = true;
    bool ok = !failed && !stop && current_count == static_cast<int>(files.size());
    if (ok && owner && owner->OnAllVerified) {
      try {
        owner->OnAllVerified();
      } catch (const std::exception& e) {
        ok = false;
        failed = true;
        if (owner && owner->OnDownloadError) owner->OnDownloadError("", e.what());
      }
    }
    if (owner && owner->OnDownloadOver) owner->OnDownloadOver(ok);
    outcome.TrySetResult(ok);
  }

  // One attempt: "" when the file is verified and in place, else why not.
  static Task<std::string> Attempt(std::shared_ptr<State> s, const DownloadFile* f, std::string url) {
    auto temp = std::make_shared<TempFile>(f->Temp);
    if (auto err = temp->Open(); !err.empty()) co_return err;
    struct Sink {
      Md5 md5;
      std::uint64_t received = 0;
      std::string error;
    };
    auto sink = std::make_shared<Sink>();
    HttpRequest req;
    req.Url = std::move(url);
    req.StallTimeoutSeconds = s->options.StallTimeoutSeconds;
    req.IsCancelled = [s] { return s->stop; };
    req.OnBody = [s, f, temp, sink](std::string_view chunk) {
      if (s->stop) {
        sink->error = "Download cancelled";
        return false;
      }
      if (sink->received + chunk.size() > f->Size) {
        sink->error = "file " + f->Name + " is larger than the manifest says (" + std::to_string(f->Size) + " bytes)";
        return false;
      }
      if (auto err = temp->Write(chunk); !err.empty()) {
        sink->error = err;
        return false;
      }
      sink->md5.Update(chunk);
      sink->received += chunk.size();
      s->current_bytes += static_cast<std::int64_t>(chunk.size());
      s->Progress();
      return true;
    };
    std::string error;
    long status = 0;
    std::string status_error;
    try {
      HttpResponse r = co_await s->http->Send(std::move(req));
      status = r.Status;
      status_error = r.Error();
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (!sink->error.empty()) error = sink->error;
    if (error.empty() && !(status >= 200 && status < 300)) error = status_error;
    if (error.empty() && sink->received != f->Size)
      error = "file " + f->Name + " has " + std::to_string(sink->received) + " bytes, the manifest says " +
              std::to_string(f->Size);
    if (error.empty() && sink->md5.Hex() != Lower(f->MD5)) error = "file " + f->Name + " does not match its MD5";
    if (error.empty()) error = temp->Finish(s->options.Durable);
    if (error.empty()) error = temp->MoveTo(f->Target);
    if (!error.empty()) s->current_bytes -= static_cast<std::int64_t>(sink->received);
    co_return error;
  }

  static Task<bool> DownloadOne(std::shared_ptr<State> s, const DownloadFile* f) {
    if (s->owner && s->owner->OnStartDownloadFile) s->owner->OnStartDownloadFile(f->Name, f->Size);
    std::string last_error = "file " + f->Name + " has no address";
    for (int attempt = 0; !f->Urls.empty() && attempt <= std::max(0, s->options.Retries); ++attempt) {
      if (s->stop) co_return false;
      last_error = co_await Attempt(s, f, f->Urls[static_cast<std::size_t>(attempt) % f->Urls.size()]);
      if (last_error.empty()) co_return true;
    }
    s->Fail(f->Name, last_error);
    co_return false;
  }

  static Task<> Worker(std::shared_ptr<State> s) {
    while (!s->stop && s->next < s->files.size()) {
      const DownloadFile* f = &s->files[s->next++];
      if (co_await DownloadOne(s, f)) {
        ++s->current_count;
        s->Progress();
      }
    }
    if (--s->workers == 0) s->Complete();
  }
};

ResourceDownloader::ResourceDownloader(std::vector<DownloadFile> files, DownloaderOptions options, HttpClient* http)
    : state_(std::make_shared<State>()) {
  state_->owner = this;
  state_->http = http ? http : &HttpClient::Shared();
  state_->options = options;
  for (const auto& f : files) {
    if (f.Size > static_cast<std::uint64_t>(INT64_MAX - state_->total_bytes))
      throw std::length_error("downloader: file sizes add up to more than a signed 64-bit count");
    state_->total_bytes += static_cast<std::int64_t>(f.Size);
  }
  state_->files = std::move(files);
}

ResourceDownloader::~ResourceDownloader() {
  state_->owner = nullptr;
  state_->stop = true;
  state_->outcome.TrySetResult(false);
}

int ResourceDownloader::TotalDownloadCount() const { return static_cast<int>(state_->files.size()); }
std::int64_t ResourceDownloader::TotalDownloadBytes() const { return state_->total_bytes; }
int ResourceDownloader::CurrentDownloadCount() const { return state_->current_count; }
std::int64_t ResourceDownloader::CurrentDownloadBytes() const { return state_->current_bytes; }
const std::vector<DownloadFile>& ResourceDownloader::Files() const { return state_->files; }
bool ResourceDownloader::IsDone() const { return state_->done; }

Task<bool> ResourceDownloader::BeginDownload() {
  auto& s = state_;
  if (!s->started) {
    s->started = true;
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(1, s->options.MaxParallel)),
                                                         std::max<std::size_t>(s->files.size(), 1)));
    s->workers = n;
    for (int i = 0; i < n; ++i) Spawn(State::Worker(s));
  }
  return s->outcome.GetTask();
}

void ResourceDownloader::Cancel() {
  if (state_->done) return;
  state_->stop = true;
  if (!state_->started) {
    state_->done = true;
    if (OnDownloadOver) OnDownloadOver(false);
    state_->outcome.TrySetResult(false);
  }
}

}  // namespace Platform
