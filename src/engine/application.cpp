/*
 * Holds the process-wide application state behind static accessors: one record of settable values
 * and requests, and one list of exception handlers. Both live in function-local statics, so they
 * are built on first use and can be reached from any code that runs early. The mutex covers the
 * handler list and its id counter, not the record. An unhandled exception goes to a copy of the
 * handler list, or to the log when that list is empty. Reset puts the record back to its defaults
 * and empties the list.
 */
#include "engine/application.h"

#include <mutex>

#include "engine/log.h"

namespace Engine {
namespace {

// The member initializers are the application's defaults; Reset relies on them by assigning a
// fresh Info.
struct Info {
  std::string version = "1.0.0";
  std::string persistent = "persistent";
  std::string data = "data";
  RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
  SystemLanguage language = SystemLanguage::English;
  bool quit = false;
  std::vector<std::string> urls;
};
Info& I() {
  static Info info;
  return info;
}

struct Handlers {
  std::mutex mutex;
  std::vector<std::pair<std::uint64_t, UnhandledExceptionHandler>> list;
  // Ids start at 1, so 0 is not handed out and can mean "no handler" to a caller.
  std::uint64_t next = 1;
};
Handlers& H() {
  static Handlers h;
  return h;
}

}  // namespace

const char* RuntimePlatformName(RuntimePlatform p) {
  switch (p) {
    case RuntimePlatform::LinuxPlayer: return "LinuxPlayer";
    case RuntimePlatform::WindowsPlayer: return "WindowsPlayer";
    case RuntimePlatform::OSXPlayer: return "OSXPlayer";
    case RuntimePlatform::Android: return "Android";
    case RuntimePlatform::IPhonePlayer: return "IPhonePlayer";
    case RuntimePlatform::WebGLPlayer: return "WebGLPlayer";
    case RuntimePlatform::LinuxEditor: return "LinuxEditor";
    case RuntimePlatform::WindowsEditor: return "WindowsEditor";
    case RuntimePlatform::OSXEditor: return "OSXEditor";
  }
  // Reached only by a value cast from outside the enumerators; there is no default label, so
  // compilers can warn when a new enumerator lacks a case.
  return "Unknown";
}

const char* SystemLanguageName(SystemLanguage l) {
  // Indexed by the enumerator's value, so the order must match SystemLanguage exactly: English is
  // 10 there and "English" is entry 10 here. A new language has to go into the same place in both.
  static const char* const names[] = {
      "Afrikaans", "Arabic", "Basque", "Belarusian", "Bulgarian", "Catalan", "Chinese", "Czech",
      "Danish", "Dutch", "English", "Estonian", "Faroese", "Finnish", "French", "German", "Greek",
      "Hebrew", "Hungarian", "Icelandic", "Indonesian", "Italian", "Japanese", "Korean", "Latvian",
      "Lithuanian", "Norwegian", "Polish", "Portuguese", "Romanian", "Russian", "SerboCroatian",
      "Slovak", "Slovenian", "Spanish", "Swedish", "Thai", "Turkish", "Ukrainian", "Vietnamese",
      "ChineseSimplified", "ChineseTraditional", "Hindi", "Unknown"};
  // A negative value turns into a huge index here, so the single upper bound check below covers
  // both ends.
  auto i = static_cast<std::size_t>(l);
  return i < std::size(names) ? names[i] : "Unknown";
}

std::string Application::Version() { return I().version; }
void Application::SetVersion(std::string v) { I().version = std::move(v); }
std::string Application::PersistentDataPath() { return I().persistent; }
void Application::SetPersistentDataPath(std::string p) { I().persistent = std::move(p); }
std::string Application::DataPath() { return I().data; }
void Application::SetDataPath(std::string p) { I().data = std::move(p); }
RuntimePlatform Application::Platform() { return I().platform; }
void Application::SetPlatform(RuntimePlatform p) { I().platform = p; }
bool Application::IsEditor() {
  auto p = I().platform;
  return p == RuntimePlatform::LinuxEditor || p == RuntimePlatform::WindowsEditor ||
         p == RuntimePlatform::OSXEditor;
}
SystemLanguage Application::GetSystemLanguage() { return I().language; }
void Application::SetSystemLanguage(SystemLanguage l) { I().language = l; }

void Application::Quit() { I().quit = true; }
bool Application::QuitRequested() { return I().quit; }
void Application::OpenURL(std::string url) { I().urls.push_back(std::move(url)); }
std::vector<std::string> Application::OpenedUrls() { return I().urls; }

std::uint64_t Application::AddUnhandledExceptionHandler(UnhandledExceptionHandler handler) {
  std::lock_guard lock(H().mutex);
  std::uint64_t id = H().next++;
  H().list.emplace_back(id, std::move(handler));
  return id;
}

void Application::RemoveUnhandledExceptionHandler(std::uint64_t id) {
  std::lock_guard lock(H().mutex);
  auto& l = H().list;
  // An id that is unknown or already removed matches nothing, and the call has no effect.
  std::erase_if(l, [&](auto& p) { return p.first == id; });
}

void Application::RaiseUnhandledException(std::exception_ptr e) {
  // Handlers run from a copy, outside the lock, so a handler may add or remove handlers without
  // deadlocking on the non-recursive mutex. Such changes count from the next raise; a handler
  // removed meanwhile can still get this one.
  std::vector<std::pair<std::uint64_t, UnhandledExceptionHandler>> snapshot;
  {
    std::lock_guard lock(H().mutex);
    snapshot = H().list;
  }
  if (snapshot.empty()) {
    Debug::LogException(e);
    return;
  }
  for (auto& [id, fn] : snapshot) {
    try {
      fn(e);
    } catch (...) {
    }
  }
}

// The id counter is kept, so an id from before the reset does not match a handler added after it.
void Application::Reset() {
  I() = Info{};
  std::lock_guard lock(H().mutex);
  H().list.clear();
}

}  // namespace Engine
