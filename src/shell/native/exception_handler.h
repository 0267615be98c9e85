#pragma once
// ExceptionHandler: a scene component that, when IsHandler is set, appends every error, assert and
// exception log message to a log file, starts the external reporter when there is one, and asks the
// application to quit (IsQuitWhenException).
//
// At wake-up LogPath = the application data path up to its last "/" ("\" counts as "/"; a path
// without one leaves LogPath empty: no log folder) and BugExePath = LogPath + "/Bug.exe". Each
// message goes to LogPath + "/yyyy_MM_dd HH_mm_ss.log" (the local second it arrives in) as four
// lines ended by "\r\n": "[time]:" + local time as "MM/dd/yyyy HH:mm:ss", "[type]:" + the kind's
// name, "[exception message]:" + the text, "[stack trace]:" + the stack trace. Messages come from
// any thread; the four lines of one message stay together. The reporter is started with the file
// name as its one argument (no shell). The quit request is queued to the main thread.
//
// A failed write is reported once on standard error, never through the log (no recursion), and
// nothing is thrown into the code that logged.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/log.h"
#include "platform/serializer/date_time.h"

namespace Tarsk {

class ExceptionHandler : public Engine::Behaviour {
 public:
  explicit ExceptionHandler(bool is_handler = false, bool is_quit_when_exception = true)
      : IsHandler(is_handler), IsQuitWhenException(is_quit_when_exception) {}
  ~ExceptionHandler() override;

  bool IsHandler;
  bool IsQuitWhenException;
  std::string LogPath;     // computed at wake-up
  std::string BugExePath;  // computed at wake-up

  // The local time; set it before messages arrive (tests pin the second).
  std::function<Platform::DateTime()> LocalNow = &LocalTimeNow;
  static Platform::DateTime LocalTimeNow();

  // Waits for the reporters started so far (the host at shutdown, tests).
  void WaitReporters();

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void OnLog(const std::string& text, const std::string& stack_trace, Engine::LogType type);
  void Append(const std::string& file, const std::string& lines);
  void StartReporter(const std::string& file);
  void Unsubscribe();

  std::uint64_t listener_ = 0;
  std::mutex mutex_;  // file appends and the reporter list
  std::vector<pid_t> reporters_;
  std::atomic<bool> reported_failure_{false};
};

}  // namespace Tarsk
