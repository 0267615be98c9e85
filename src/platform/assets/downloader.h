#pragma once
// Downloads a list of files with a bounded number of parallel requests, retries and a stall
// limit, each verified before it is put in place:
//
// - at most MaxParallel transfers run at once; the HTTP client's own thread starts the next one
//   as soon as one ends and writes the bodies, so a download does not wait for frames;
// - every attempt streams into the file's temporary name (MD5 worked out on the way); the reply
//   must be a 2xx with exactly the expected size and MD5, and only then is the temporary file
//   renamed to its target, so a target is either absent or complete and verified;
// - a failed attempt is retried up to `Retries` more times, alternating the file's addresses
//   (main, fallback, main, ...); when a file still fails, OnError reports it, the other transfers
//   stop and the download finishes unsuccessfully; files already in place stay;
// - the counters (total count and bytes, current count and bytes) cover the files given; bytes
//   of a failed attempt are taken back from the current bytes.
// Callbacks run on the main thread (inside HttpClient::Poll or from the main-thread queue); the
// start-of-file callback runs for every file when the download begins.
// Destroying the downloader cancels it; no callback runs after that.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/http/http_client.h"
#include "platform/task/task.h"

namespace Platform {

struct DownloadFile {
  std::string Name;  // for callbacks and messages
  std::uint64_t Size = 0;
  std::string MD5;                // 32 hex digits (either case)
  std::vector<std::string> Urls;  // tried in turn; at least one
  std::filesystem::path Target;   // the verified file ends up here
  std::filesystem::path Temp;     // written during an attempt
};

struct DownloaderOptions {
  int MaxParallel = 3;
  int Retries = 3;  // attempts after the first
  long StallTimeoutSeconds = 120;
  // Flush each file to disk before its rename. Off by default: a kill loses nothing that was
  // written, and after a power loss every file is verified again before it is used.
  bool Durable = false;
};

class ResourceDownloader {
 public:
  using StartFileCallback = std::function<void(const std::string& file_name, std::uint64_t size)>;
  using ProgressCallback = std::function<void(int total_count, int current_count, std::int64_t total_bytes,
                                              std::int64_t current_bytes)>;
  using ErrorCallback = std::function<void(const std::string& file_name, const std::string& error)>;
  using FinishCallback = std::function<void(bool succeed)>;

  // http: the client to use (HttpClient::Shared() when null); it must outlive the transfers.
  // Throws std::length_error when the sizes add up past INT64_MAX (manifests are bounded far below).
  explicit ResourceDownloader(std::vector<DownloadFile> files, DownloaderOptions options = {},
                              HttpClient* http = nullptr);
  ~ResourceDownloader();
  ResourceDownloader(const ResourceDownloader&) = delete;
  ResourceDownloader& operator=(const ResourceDownloader&) = delete;

  StartFileCallback OnStartDownloadFile;
  ProgressCallback OnDownloadProgress;
  ErrorCallback OnDownloadError;
  FinishCallback OnDownloadOver;
  // Runs once every file is in place, before OnDownloadOver(true); an exception it throws turns
  // the outcome into a failure reported through OnDownloadError with the file name "".
  std::function<void()> OnAllVerified;

  int TotalDownloadCount() const;
  std::int64_t TotalDownloadBytes() const;
  int CurrentDownloadCount() const;
  std::int64_t CurrentDownloadBytes() const;
  const std::vector<DownloadFile>& Files() const;

  // Starts the transfers (once); the task completes with the outcome (true: all in place).
  Task<bool> BeginDownload();
  // Stops every transfer; the outcome is false.
  void Cancel();
  bool IsDone() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace Platform
