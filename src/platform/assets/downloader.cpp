/*
 * Downloads a list of files over HTTP, verifies each against its size and MD5 and moves it into
 * place, with retries, progress callbacks and one overall result. BeginDownload spawns a
 * DownloadOne coroutine per file; each calls Attempt until one succeeds or the tries run out, and
 * the last to end calls Complete, which settles the task. The coroutines share ownership of State,
 * so it can outlive the downloader, whose destructor clears owner to silence the callbacks. The
 * download starts once; further BeginDownload calls return the same task.
 */
#include "platform/assets/downloader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <stdexcept>

namespace Platform {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
  // tolower is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

struct ResourceDownloader::State : std::enable_shared_from_this<State> {
  ResourceDownloader* owner = nullptr;  // null once the downloader is gone: no more callbacks
  HttpClient* http = nullptr;
  DownloaderOptions options;
  std::vector<DownloadFile> files;
  std::shared_ptr<HttpSlots> slots;  // at most MaxParallel transfers at once
  int workers = 0;                    // files still being downloaded
  bool started = false;
  // Set by a failure, by Cancel or by the destructor. Running transfers poll it through
  // IsCancelled, and the retry loop tests it before each attempt.
  bool stop = false;
  bool failed = false;
  bool done = false;
  int current_count = 0;
  std::int64_t total_bytes = 0;
  // Includes bytes of transfers still running, so it can go down when an attempt fails.
  std::int64_t current_bytes = 0;
  TaskCompletionSource<bool> outcome;

  void Progress() {
    if (owner && owner->OnDownloadProgress)
      owner->OnDownloadProgress(static_cast<int>(files.size()), current_count, total_bytes, current_bytes);
  }

  void Fail(const std::string& name, const std::string& error) {
    // Only the first failure is reported. The others are mostly a result of the stop it causes.
    if (failed || stop) return;
    failed = true;
    stop = true;
    if (owner && owner->OnDownloadError) owner->OnDownloadError(name, error);
  }

  void Complete() {
    if (done) return;
    done = true;
    bool ok = !failed && !stop && current_count == static_cast<int>(files.size());
    // Runs before the outcome is announced, because an exception from this callback still turns
    // success into failure.
    if (ok && owner && owner->OnAllVerified) {
      try {
        owner->OnAllVerified();
      } catch (const std::exception& e) {
        ok = false;
        failed = true;
        // owner is tested again after each callback, since a callback may have destroyed the
        // downloader.
        if (owner && owner->OnDownloadError) owner->OnDownloadError("", e.what());
      }
    }
    if (owner && owner->OnDownloadOver) owner->OnDownloadOver(ok);
    // The destructor may already have settled the task with false, so a second result has to be
    // tolerated.
    outcome.TrySetResult(ok);
  }

  // One attempt: "" when the file is verified and in place, else why not. The body goes to the
  // temporary name on the HTTP client's thread (with its MD5); only a verified file is renamed.
  static Task<std::string> Attempt(std::shared_ptr<State> s, const DownloadFile* f, std::string url, bool retry) {
    std::error_code ec;
    fs::create_directories(f->Temp.parent_path(), ec);
    // Progress arrives as a running total per attempt, while current_bytes adds up all files.
    // Reports of 100 and then 250 add 100 and then 150.
    auto received = std::make_shared<std::int64_t>(0);
    HttpRequest req;
    req.Url = std::move(url);
    req.StallTimeoutSeconds = s->options.StallTimeoutSeconds;
    req.IsCancelled = [s] { return s->stop; };
    req.BodyFile = f->Temp;
    // An empty file gets a limit of 1 instead of 0; a body of one byte is still refused by the
    // size comparison below.
    req.BodyFileMaxBytes = std::max<std::uint64_t>(f->Size, 1);
    req.BodyFileSync = s->options.Durable;
    req.ExpectedBodyBytes = f->Size;
    req.ExpectedBodyMD5 = Lower(f->MD5);
    req.Slots = s->slots;
    req.Urgent = retry;  // a retry goes before the files still waiting
    req.OnProgress = [s, received](std::int64_t now, std::int64_t) {
      s->current_bytes += now - *received;
      *received = now;
      s->Progress();
    };
    std::string error;
    HttpResponse r;
    try {
      r = co_await s->http->Send(std::move(req));
    } catch (const HttpError& e) {
      error = e.what();
      // Depends on the wording of the HTTP client's message; if that changes, the client's own
      // text is passed on instead.
      if (error.starts_with("Reply body larger than "))
        error = "file " + f->Name + " is larger than the manifest says (" + std::to_string(f->Size) + " bytes)";
    } catch (const std::exception& e) {
      error = e.what();
    }
    // Each check runs only while there is no error yet, so the earliest cause is the one reported.
    if (error.empty() && !r.IsSuccess()) error = r.Error();
    if (error.empty() && r.BodyBytes != f->Size)
      error = "file " + f->Name + " has " + std::to_string(r.BodyBytes) + " bytes, the manifest says " +
              std::to_string(f->Size);
    if (error.empty() && r.BodyMD5 != Lower(f->MD5)) error = "file " + f->Name + " does not match its MD5";
    if (error.empty()) {
      // The last bytes may have come after the last progress report.
      s->current_bytes += static_cast<std::int64_t>(r.BodyBytes) - *received;
      *received = static_cast<std::int64_t>(r.BodyBytes);
      fs::create_directories(f->Target.parent_path(), ec);
      // A failed rename counts as a failed attempt, with the temporary file removed and another
      // try allowed.
      fs::rename(f->Temp, f->Target, ec);
      if (ec) error = "cannot move " + f->Temp.string() + " to " + f->Target.string() + ": " + ec.message();
    }
    if (!error.empty()) {
      // Takes back exactly what this attempt added, so a retry that starts from zero does not
      // count its bytes twice.
      s->current_bytes -= *received;
      fs::remove(f->Temp, ec);
    }
    co_return error;
  }

  // A file's attempts; every file runs at once, the client's slots keep MaxParallel transfers.
  static Task<> DownloadOne(std::shared_ptr<State> s, const DownloadFile* f) {
    if (s->owner && s->owner->OnStartDownloadFile) s->owner->OnStartDownloadFile(f->Name, f->Size);
    std::string last_error = "file " + f->Name + " has no address";
    bool ok = false;
    // With Retries 2 and two addresses, attempts 0, 1 and 2 use addresses 0, 1 and 0. Negative
    // Retries still gives one try, and without addresses the loop is skipped and the text above
    // becomes the error.
    for (int attempt = 0; !f->Urls.empty() && attempt <= std::max(0, s->options.Retries) && !s->stop; ++attempt) {
      last_error = co_await Attempt(s, f, f->Urls[static_cast<std::size_t>(attempt) % f->Urls.size()], attempt > 0);
      if (last_error.empty()) {
        ok = true;
        break;
      }
    }
    if (ok) {
      ++s->current_count;
      // A file cut short by a stop reports nothing itself, but it is missing from current_count,
      // so Complete gives false.
      s->Progress();
    } else if (!s->stop) {
      s->Fail(f->Name, last_error);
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
    // Compared with the room left before adding, so the sum itself cannot overflow.
    if (f.Size > static_cast<std::uint64_t>(INT64_MAX - state_->total_bytes))
      throw std::length_error("downloader: file sizes add up to more than a signed 64-bit count");
    state_->total_bytes += static_cast<std::int64_t>(f.Size);
  }
  state_->files = std::move(files);
}

ResourceDownloader::~ResourceDownloader() {
  // Cleared before the task is settled, so code resumed by the result cannot cause callbacks into
  // a dying object.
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
    s->slots = std::make_shared<HttpSlots>(std::max(1, s->options.MaxParallel));
    if (s->files.empty()) {
      // With no files the count 0 == 0 means success, and the callbacks run inside this call.
      s->Complete();
    } else {
      // Set in full before the first Spawn; counting up one by one could reach zero early if a
      // file ended at once.
      s->workers = static_cast<int>(s->files.size());
      // The pointers stay valid because the file list is not changed after construction and each
      // coroutine holds the state.
      for (const auto& f : s->files) Spawn(State::DownloadOne(s, &f));
    }
  }
  return s->outcome.GetTask();
}

void ResourceDownloader::Cancel() {
  if (state_->done) return;
  state_->stop = true;
  // Once started, the workers wind down and Complete reports the result. Before that there are
  // none, so it is reported here.
  if (!state_->started) {
    state_->done = true;
    if (OnDownloadOver) OnDownloadOver(false);
    state_->outcome.TrySetResult(false);
  }
}

}  // namespace Platform
