/*
 * Turns error, assert and exception log messages into entries of a log file beside the data
 * folder. Awake works out the paths and subscribes to the log hub; from then on each message runs
 * through OnLog, which appends the entry, starts the reporter and queues the quit request.
 * Messages may arrive on several threads, so mutex_ guards file appends and the list of reporter
 * processes. OnDestroy and the destructor both end the subscription.
 */
#include "shell/native/exception_handler.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <utility>

#include "engine/application.h"
#include "platform/task/main_thread_queue.h"

extern char** environ;

namespace Tarsk {
namespace {

// Pads to two digits, 7 giving "07"; v must lie in 0 to 99.
std::string Two(int v) { return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10); }

// "yyyy_MM_dd HH_mm_ss"
std::string FileStamp(const Platform::DateTime& t) {
  return std::to_string(t.Year()) + "_" + Two(t.Month()) + "_" + Two(t.Day()) + " " + Two(t.Hour()) + "_" +
         Two(t.Minute()) + "_" + Two(t.Second());
}

}  // namespace

ExceptionHandler::~ExceptionHandler() { Unsubscribe(); }

Platform::DateTime ExceptionHandler::LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // tm_year counts from 1900 and tm_mon from 0. A leap second can read 60, so seconds are capped
  // at 59.
  return Platform::DateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                            std::min(tm.tm_sec, 59));
}

void ExceptionHandler::Awake() {
  std::string data = Engine::Application::DataPath();
  std::replace(data.begin(), data.end(), '\\', '/');
  // A data path of "/opt/game/data" gives LogPath "/opt/game" and BugExePath "/opt/game/Bug.exe".
  const std::size_t cut = data.rfind('/');
  LogPath = cut == std::string::npos ? std::string() : data.substr(0, cut);
  BugExePath = LogPath + "/Bug.exe";
  // IsHandler is read only here, so setting it later does not subscribe. A listener_ of 0 means
  // not subscribed, which keeps a second Awake from adding another listener.
  if (IsHandler && !listener_) {
    listener_ = Engine::LogHub::AddListener(
        [this](const std::string& text, const std::string& stack, Engine::LogType type) { OnLog(text, stack, type); });
  }
}

void ExceptionHandler::OnDestroy() { Unsubscribe(); }

void ExceptionHandler::Unsubscribe() {
  // Zeroing the id as it is taken makes repeated calls harmless, as when OnDestroy is followed by
  // the destructor.
  if (listener_) Engine::LogHub::RemoveListener(std::exchange(listener_, 0));
}

void ExceptionHandler::OnLog(const std::string& text, const std::string& stack_trace, Engine::LogType type) {
  if (type != Engine::LogType::Error && type != Engine::LogType::Assert && type != Engine::LogType::Exception) return;
  try {
    const Platform::DateTime now = LocalNow();
    const std::string file = LogPath + "/" + FileStamp(now) + ".log";
    std::error_code ec;
    // The error_code overloads report a failed lookup as false instead of throwing.
    if (!LogPath.empty() && std::filesystem::is_directory(LogPath, ec)) {
      Append(file, "[time]:" + now.ToJsonText() + "\r\n" + "[type]:" + Engine::LogTypeName(type) + "\r\n" +
                       "[exception message]:" + text + "\r\n" + "[stack trace]:" + stack_trace + "\r\n");
    }
    if (std::filesystem::is_regular_file(BugExePath, ec)) StartReporter(file);
  } catch (const std::exception& e) {
    // exchange returns the previous value, so only the first failure of this object prints.
    if (!reported_failure_.exchange(true)) std::fprintf(stderr, "ExceptionHandler: %s\n", e.what());
  }
  if (IsQuitWhenException) Platform::MainThreadQueue::Post([] { Engine::Application::Quit(); });
}

void ExceptionHandler::Append(const std::string& file, const std::string& lines) {
  std::lock_guard lock(mutex_);
  // Append mode lets messages of the same second share one file.
  std::FILE* f = std::fopen(file.c_str(), "ab");
  const bool ok = f && std::fwrite(lines.data(), 1, lines.size(), f) == lines.size();
  // fclose writes out buffered data, so its failure also counts as a failed write.
  const bool closed = !f || std::fclose(f) == 0;
  if ((!ok || !closed) && !reported_failure_.exchange(true))
    std::fprintf(stderr, "ExceptionHandler: cannot append to %s\n", file.c_str());
}

void ExceptionHandler::StartReporter(const std::string& file) {
  // argv needs writable strings, hence the local copies.
  std::string exe = BugExePath;
  std::string arg = file;
  char* argv[] = {exe.data(), arg.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ) != 0) {
    if (!reported_failure_.exchange(true)) std::fprintf(stderr, "ExceptionHandler: cannot start %s\n", exe.c_str());
    return;
  }
  std::lock_guard lock(mutex_);
  reporters_.push_back(pid);
}

void ExceptionHandler::WaitReporters() {
  std::vector<pid_t> pids;
  {
    std::lock_guard lock(mutex_);
    // Taking the list under the lock but waiting outside it keeps logging threads from blocking on
    // a running reporter, and each process is waited for once.
    pids.swap(reporters_);
  }
  for (pid_t p : pids) waitpid(p, nullptr, 0);
}

}  // namespace Tarsk
