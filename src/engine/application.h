#pragma once
// What the application knows about itself (version, paths, platform, language) and the requests
// it makes of its host (quit, open a URL). Every value is settable, so tests and the host decide
// what the code sees; requests are recorded, and the host acts on them.
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace Engine {

enum class RuntimePlatform {
  LinuxPlayer, WindowsPlayer, OSXPlayer, Android, IPhonePlayer, WebGLPlayer,
  LinuxEditor, WindowsEditor, OSXEditor,
};

enum class SystemLanguage {
  Afrikaans, Arabic, Basque, Belarusian, Bulgarian, Catalan, Chinese, Czech, Danish, Dutch,
  English, Estonian, Faroese, Finnish, French, German, Greek, Hebrew, Hungarian, Icelandic,
  Indonesian, Italian, Japanese, Korean, Latvian, Lithuanian, Norwegian, Polish, Portuguese,
  Romanian, Russian, SerboCroatian, Slovak, Slovenian, Spanish, Swedish, Thai, Turkish,
  Ukrainian, Vietnamese, ChineseSimplified, ChineseTraditional, Hindi, Unknown,
};

const char* RuntimePlatformName(RuntimePlatform p);
const char* SystemLanguageName(SystemLanguage l);

using UnhandledExceptionHandler = std::function<void(std::exception_ptr)>;

class Application {
 public:
  // Defaults: version "1.0.0", persistent path "persistent", data path "data", LinuxPlayer, English.
  static std::string Version();
  static void SetVersion(std::string version);
  static std::string PersistentDataPath();
  static void SetPersistentDataPath(std::string path);
  static std::string DataPath();
  static void SetDataPath(std::string path);
  static RuntimePlatform Platform();
  static void SetPlatform(RuntimePlatform platform);
  // True for the three editor platforms.
  static bool IsEditor();
  static SystemLanguage GetSystemLanguage();
  static void SetSystemLanguage(SystemLanguage language);

  // Recorded requests; the host reads them after each frame.
  static void Quit();
  static bool QuitRequested();
  static void OpenURL(std::string url);
  static std::vector<std::string> OpenedUrls();

  // Handlers of exceptions that nothing else caught, called in the order added (from any thread).
  static std::uint64_t AddUnhandledExceptionHandler(UnhandledExceptionHandler handler);
  static void RemoveUnhandledExceptionHandler(std::uint64_t id);
  // Hands an exception to every handler; with none it is logged at exception level. A handler
  // that throws is skipped.
  static void RaiseUnhandledException(std::exception_ptr e);

 private:
  friend void ResetEngineState();
  static void Reset();
};

}  // namespace Engine
