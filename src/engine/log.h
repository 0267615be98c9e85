#pragma once
// The engine's log hub: three levels of lines plus exceptions and asserts, delivered to every
// listener on the thread that logged. Listeners may be added, removed and called from any thread.
// A line may name a context object (the asset or scene object it is about); listeners that take
// four arguments receive it, valid for the call only (null when the line has none).
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"

namespace Engine {

enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

const char* LogTypeName(LogType type);

using LogListener = std::function<void(const std::string& text, const std::string& stack_trace, LogType type)>;
using LogContextListener = std::function<void(const std::string& text, const std::string& stack_trace,
                                              LogType type, const Object* context)>;

class LogHub {
 public:
  // Returns an id for RemoveListener. Listeners are called in the order they were added.
  static std::uint64_t AddListener(LogListener listener);
  static std::uint64_t AddListener(LogContextListener listener);
  // Once this returns, the listener is not called any more and no call of it is under way on
  // another thread (it waits for those), so its state may be freed. A listener may remove itself.
  static void RemoveListener(std::uint64_t id);
  static void Emit(std::string_view text, std::string_view stack_trace, LogType type,
                   const Object* context = nullptr);
  // Echo every line to the process's standard output / error (the host turns this on).
  static void SetConsoleEcho(bool on);
};

// The engine's logging front: information, warning and error levels, exceptions and asserts.
struct Debug {
  static void Log(std::string_view text);
  static void LogWarning(std::string_view text);
  // A warning about context (null: none).
  static void LogWarning(std::string_view text, const Object* context);
  static void LogError(std::string_view text);
  static void LogAssertion(std::string_view text);
  // Logs the exception's message at exception level; the stack text names its type.
  static void LogException(const std::exception& e);
  static void LogException(std::exception_ptr e);
};

// Records every line while alive; for tests.
class LogCapture {
 public:
  struct Entry {
    std::string text;
    std::string stack_trace;
    LogType type;
    // The line's context object: absent when it had none or once that object is destroyed.
    Handle<const Object> context;
    std::uint64_t context_id = 0;  // its InstanceId, 0 when none
  };
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Entry> Entries() const;
  // Texts of the entries, optionally of one type only.
  std::vector<std::string> Texts() const;
  std::vector<std::string> Texts(LogType type) const;
  bool Contains(std::string_view text) const;          // an entry equal to text
  bool ContainsSubstring(std::string_view part) const;  // an entry that contains part
  std::size_t Count(LogType type) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::uint64_t id_ = 0;
};

}  // namespace Engine
