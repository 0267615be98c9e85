#pragma once
// The localization facility: a language source (languages with their term tables), the current
// language code, term translation, and providers of global text parameters.
//
// Language source text (the built-in resource "LocalizationLanguages"), one JSON object:
//   { "Languages": [ { "Code": "zh-CN", "Name": "简体中文", "Terms": { "Loading": "加载中" } },
//                    { "Code": "en-US", "Name": "English",  "Terms": { "Hello": "Hi {[Player]}" } } ] }
// Codes are unique; "Name" may be left out; term tables keep their order; unknown keys are
// ignored. A translation may hold parameters "{[NAME]}": each is replaced, in one pass, by the
// value of the first registered provider that has one; a parameter nobody knows stays as written.
// Process-wide, main thread only.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform {

class LocalizationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LanguageData {
  std::string Code;
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Terms;  // in source order
  const std::string* FindTerm(std::string_view term) const;
};

class LanguageSource {
 public:
  LanguageSource() = default;
  explicit LanguageSource(std::vector<LanguageData> languages);  // codes must be unique
  // LocalizationError for text that is not a source as described above.
  static LanguageSource Parse(std::string_view json);

  const std::vector<LanguageData>& Languages() const { return languages_; }
  const LanguageData* Find(std::string_view code) const;
  std::vector<std::string> GetLanguageCodes() const;

 private:
  std::vector<LanguageData> languages_;
};

// A provider of global parameters (the logic answers through one registered by the shell).
class ILocalizationParamsManager {
 public:
  virtual ~ILocalizationParamsManager() = default;
  virtual std::optional<std::string> GetParameterValue(const std::string& param) = 0;
};

class LocalizationManager {
 public:
  // The name of the built-in resource the source is read from.
  static constexpr std::string_view LanguagesResource = "LocalizationLanguages";

  // Replaces the language source (and keeps the current code).
  static void InitializeSource(LanguageSource source);
  // Parses text as a source and initialises with it (LocalizationError on bad text).
  static void InitializeSource(std::string_view json);
  static bool IsSourceInitialized();
  static const LanguageSource& Source();

  // Any code may be set; a code the source lacks translates nothing.
  static void SetCurrentLanguageCode(std::string code);
  static const std::string& GetCurrentLanguageCode();

  // The current language's text for term, parameters applied; absent when there is none.
  static std::optional<std::string> GetTranslation(std::string_view term);
  // The translation, or the term itself when there is none.
  static std::string Translate(std::string_view term);

  // Providers are asked in registration order; registering one twice adds nothing. The caller
  // keeps the provider alive until it unregisters it.
  static void RegisterGlobalParameters(ILocalizationParamsManager* provider);
  static void UnregisterGlobalParameters(ILocalizationParamsManager* provider);
  static std::optional<std::string> GetGlobalParameter(const std::string& param);
  // Replaces every "{[NAME]}" of text whose value a provider knows.
  static std::string ApplyParameters(std::string_view text);

  // Back to no source, no code, no providers (teardown and tests).
  static void Reset();
};

}  // namespace Platform
