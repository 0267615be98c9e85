/*
 * Delivers each logged line to the registered listeners on the calling thread. The Debug functions
 * and LogCapture both go through LogHub, which keeps an immutable listener list that is replaced
 * on every add or remove. Emit copies the list pointer under the hub lock, then calls the
 * listeners with no lock held, so a listener may itself log, add or remove. Since a snapshot can
 * outlive a removal, each slot also counts its running calls and carries a removed flag, and
 * RemoveListener waits on that count.
 */
#include "engine/log.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <typeinfo>

#include "engine/exception_text.h"
#include "engine/simple_name.h"

namespace Engine {
namespace {

// One added listener. Emitters enter it before a call and leave after; RemoveListener marks it
// removed and waits until the calls under way on other threads have left.
struct Slot {
  explicit Slot(LogContextListener f) : fn(std::move(f)) {}
  LogContextListener fn;
  std::mutex mutex;
  std::condition_variable left;
  // Calls under way on all threads, nested ones included; guarded by mutex, as is removed.
  int calls = 0;
  bool removed = false;
};

// The slots this thread is calling, innermost last: a listener may remove itself (or another one
// that called it) without waiting for its own call.
thread_local std::vector<const Slot*> t_calling;

struct Registered {
  std::uint64_t id;
  std::shared_ptr<Slot> slot;
};
using ListenerList = std::vector<Registered>;

struct Hub {
  std::mutex mutex;
  // Copy-on-write list: emitters take a snapshot and call outside the lock.
  std::shared_ptr<const ListenerList> listeners = std::make_shared<ListenerList>();
  // Ids start at 1 and are not reused, so 0 matches no listener.
  std::uint64_t next_id = 1;
};

Hub& TheHub() {
  static Hub* hub = new Hub;  // never destroyed: may be used during static destruction
  return *hub;
}

// A lone on/off flag that publishes no other data, hence the relaxed loads and stores.
std::atomic<bool> g_console_echo{false};
std::mutex g_console_mutex;

}  // namespace

const char* LogTypeName(LogType type) {
  switch (type) {
    case LogType::Error: return "Error";
    case LogType::Assert: return "Assert";
    case LogType::Warning: return "Warning";
    case LogType::Log: return "Log";
    case LogType::Exception: return "Exception";
  }
  return "Unknown";
}

std::uint64_t LogHub::AddListener(LogListener listener) {
  // Wrapping an empty function would give a non-empty one that throws when called. Passing on an
  // empty listener lets Emit skip it.
  if (!listener) return AddListener(LogContextListener{});
  return AddListener(LogContextListener(
      [fn = std::move(listener)](const std::string& text, const std::string& stack, LogType type,
                                 const Object*) { fn(text, stack, type); }));
}

std::uint64_t LogHub::AddListener(LogContextListener listener) {
  Hub& hub = TheHub();
  std::lock_guard lock(hub.mutex);
  // Emitters may be iterating over the current list, so the change goes into a copy that then
  // replaces it.
  auto next = std::make_shared<ListenerList>(*hub.listeners);
  std::uint64_t id = hub.next_id++;
  next->push_back({id, std::make_shared<Slot>(std::move(listener))});
  hub.listeners = std::move(next);
  return id;
}

void LogHub::RemoveListener(std::uint64_t id) {
  // Keeps the slot alive after it has left the list, for the wait below.
  std::shared_ptr<Slot> removed;
  {
    Hub& hub = TheHub();
    std::lock_guard lock(hub.mutex);
    auto next = std::make_shared<ListenerList>();
    for (const auto& r : *hub.listeners) {
      if (r.id != id)
        next->push_back(r);
      else
        removed = r.slot;
    }
    hub.listeners = std::move(next);
  }
  // An unknown or already removed id ends here, without waiting for anything.
  if (!removed) return;
  // Calls of this listener on the current thread cannot finish until this function returns, so
  // they are left out of the wait. A listener removing itself has own = 1; if another thread is
  // also inside it, calls is 2 and the wait lasts until it drops to 1.
  const auto own = static_cast<int>(std::count(t_calling.begin(), t_calling.end(), removed.get()));
  std::unique_lock lock(removed->mutex);
  // Set under the slot's mutex, so an emitter has either been counted already or will see the flag
  // and skip the call.
  removed->removed = true;
  removed->left.wait(lock, [&] { return removed->calls == own; });
}

void LogHub::Emit(std::string_view text, std::string_view stack_trace, LogType type,
                  const Object* context) {
  std::shared_ptr<const ListenerList> snapshot;
  {
    Hub& hub = TheHub();
    std::lock_guard lock(hub.mutex);
    snapshot = hub.listeners;
  }
  // Listeners take std::string references, and the views need not be null-terminated as the
  // printing below requires.
  const std::string t(text), s(stack_trace);
  if (g_console_echo.load(std::memory_order_relaxed)) {
    // A mutex of its own keeps echoed lines from interleaving without holding up the hub.
    std::lock_guard lock(g_console_mutex);
    FILE* out = (type == LogType::Log) ? stdout : stderr;
    if (type == LogType::Log)
      std::fprintf(out, "%s\n", t.c_str());
    else
      std::fprintf(out, "[%s] %s\n", LogTypeName(type), t.c_str());
    std::fflush(out);
  }
  // A listener added during this loop is not in the snapshot and first hears the next line.
  for (const auto& r : *snapshot) {
    Slot& slot = *r.slot;
    {
      std::lock_guard lock(slot.mutex);
      // The listener was removed after the snapshot was taken.
      if (slot.removed) continue;
      ++slot.calls;
    }
    // Runs on scope exit, so the count is given back even when a listener throws.
    struct Leave {
      Slot& slot;
      ~Leave() {
        t_calling.pop_back();
        std::lock_guard lock(slot.mutex);
        // Once removed is set, the waiter may be waiting for a count above zero (its own nested
        // calls), so every departure must wake it.
        if (--slot.calls == 0 || slot.removed) slot.left.notify_all();
      }
    };
    t_calling.push_back(&slot);
    Leave leave{slot};
    if (slot.fn) slot.fn(t, s, type, context);
  }
}

void LogHub::SetConsoleEcho(bool on) { g_console_echo.store(on, std::memory_order_relaxed); }

void Debug::Log(std::string_view text) { LogHub::Emit(text, {}, LogType::Log); }
void Debug::LogWarning(std::string_view text) { LogHub::Emit(text, {}, LogType::Warning); }
void Debug::LogWarning(std::string_view text, const Object* context) {
  LogHub::Emit(text, {}, LogType::Warning, context);
}
void Debug::LogError(std::string_view text) { LogHub::Emit(text, {}, LogType::Error); }
void Debug::LogAssertion(std::string_view text) { LogHub::Emit(text, {}, LogType::Assert); }

void Debug::LogException(const std::exception& e) {
  // typeid on the reference gives the dynamic type, so a caught std::exception& still reports its
  // derived class.
  LogHub::Emit(e.what(), SimpleName(typeid(e)), LogType::Exception);
}

void Debug::LogException(std::exception_ptr e) {
  if (!e) return;
  const ExceptionText text = DescribeException(e);
  LogHub::Emit(text.Message, text.Type, LogType::Exception);
}

LogCapture::LogCapture() {
  id_ = LogHub::AddListener(LogContextListener(
      [this](const std::string& text, const std::string& stack, LogType type, const Object* context) {
        // The id is read now because the handle will no longer lead to the object once that is
        // destroyed.
        Entry e{text, stack, type, Handle<const Object>(context), context ? context->InstanceId() : 0};
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(e));
      }));
}

// Waits for calls still running on other threads, which use mutex_ and entries_, before those
// members are destroyed.
LogCapture::~LogCapture() { LogHub::RemoveListener(id_); }

std::vector<LogCapture::Entry> LogCapture::Entries() const {
  // Returns a copy made under the lock; lines logged later do not appear in it.
  std::lock_guard lock(mutex_);
  return entries_;
}

std::vector<std::string> LogCapture::Texts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& e : entries_) out.push_back(e.text);
  return out;
}

std::vector<std::string> LogCapture::Texts(LogType type) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& e : entries_)
    if (e.type == type) out.push_back(e.text);
  return out;
}

bool LogCapture::Contains(std::string_view text) const {
  std::lock_guard lock(mutex_);
  for (const auto& e : entries_)
    if (e.text == text) return true;
  return false;
}

bool LogCapture::ContainsSubstring(std::string_view part) const {
  std::lock_guard lock(mutex_);
  for (const auto& e : entries_)
    if (e.text.find(part) != std::string::npos) return true;
  return false;
}

std::size_t LogCapture::Count(LogType type) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& e : entries_)
    if (e.type == type) ++n;
  return n;
}

void LogCapture::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace Engine
