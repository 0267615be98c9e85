// libFuzzer target: the localization source text, then translation with and without a parameter
// provider. Checked: codes are unique and found again, and without providers every translation
// is its term's text as written (unknown parameters stay).
#include <set>

#include "platform/localization/localization.h"
#include "testing/fuzz_check.h"

namespace {

// Knows every parameter and answers with another parameter: replacement must stay one pass.
struct EchoParams : Platform::ILocalizationParamsManager {
  std::optional<std::string> GetParameterValue(const std::string& param) override { return "{[" + param + "]}{["; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Platform::LocalizationManager;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<Platform::LanguageSource> source;
  try {
    source.emplace(Platform::LanguageSource::Parse(text));
  } catch (const Platform::LocalizationError&) {
    return 0;
  }
  std::set<std::string> codes;
  for (const auto& code : source->GetLanguageCodes()) {
    if (code.empty() || !codes.insert(code).second) Testing::FuzzFail("an empty or repeated code");
    if (!source->Find(code) || source->Find(code)->Code != code) Testing::FuzzFail("a code is not found");
  }
  LocalizationManager::InitializeSource(*source);
  for (const auto& code : codes) {
    LocalizationManager::SetCurrentLanguageCode(code);
    for (const auto& [term, value] : source->Find(code)->Terms) {
      const auto* first = source->Find(code)->FindTerm(term);  // a repeated term: the first one counts
      if (LocalizationManager::GetTranslation(term) != *first) Testing::FuzzFail("a translation differs from its text");
      EchoParams echo;
      LocalizationManager::RegisterGlobalParameters(&echo);
      (void)LocalizationManager::Translate(term);
      LocalizationManager::UnregisterGlobalParameters(&echo);
    }
  }
  LocalizationManager::Reset();
  return 0;
}
