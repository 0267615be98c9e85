/*
 * Parses JSON text into term tables per language and translates terms in the one current language.
 * Parsing builds plain LanguageData values, and the LanguageSource constructor then checks their
 * codes, whichever way the list was made. The manager's static calls share one process-wide
 * Globals object holding the source, the current code and the providers. A translation finds the
 * language by code, then the term, then passes the text through ApplyParameters, which asks the
 * providers by way of GetGlobalParameter. Source and code may be set in either order, since they
 * meet only at lookup.
 */
#include "platform/localization/localization.h"

#include <algorithm>
#include <boost/json.hpp>
#include <set>

namespace Platform {

namespace json = boost::json;

const std::string* LanguageData::FindTerm(std::string_view term) const {
  // A linear search in table order, so the first of several equal terms wins. The result points
  // into Terms and lasts only as long as that table is unchanged.
  for (const auto& [k, v] : Terms) {
    if (k == term) return &v;
  }
  return nullptr;
}

LanguageSource::LanguageSource(std::vector<LanguageData> languages) : languages_(std::move(languages)) {
  // The set holds views into languages_, which is already in its final place here and does not
  // change while the set lives.
  std::set<std::string_view> codes;
  for (const auto& l : languages_) {
    if (l.Code.empty()) throw LocalizationError("language source: a language without a code");
    if (!codes.insert(l.Code).second) throw LocalizationError("language source: code \"" + l.Code + "\" listed twice");
  }
}

LanguageSource LanguageSource::Parse(std::string_view text) {
  auto fail = [](const std::string& what) -> LocalizationError { return LocalizationError("language source: " + what); };
  boost::system::error_code ec;
  // With the error code overload, malformed text sets ec instead of throwing, so it can be
  // reported as a LocalizationError like the other failures.
  json::value root = json::parse(text, ec);
  if (ec) throw fail("not JSON (" + ec.message() + ")");
  if (!root.is_object()) throw fail("not a JSON object");
  auto it = root.get_object().find("Languages");
  if (it == root.get_object().end() || !it->value().is_array()) throw fail("\"Languages\" is not an array");
  std::vector<LanguageData> out;
  std::size_t i = 0;
  for (const auto& lv : it->value().get_array()) {
    // The index is zero-based and advances here, before any check can fail: an error in the second
    // entry is reported as "Languages[1]".
    std::string where = "Languages[" + std::to_string(i++) + "]";
    if (!lv.is_object()) throw fail(where + " is not an object");
    const auto& lo = lv.get_object();
    LanguageData l;
    auto code = lo.find("Code");
    if (code == lo.end() || !code->value().is_string()) throw fail(where + ": \"Code\" is not a text");
    l.Code = std::string(code->value().get_string());
    if (auto name = lo.find("Name"); name != lo.end()) {
      if (!name->value().is_string()) throw fail(where + ": \"Name\" is not a text");
      l.Name = std::string(name->value().get_string());
    }
    if (auto terms = lo.find("Terms"); terms != lo.end()) {
      if (!terms->value().is_object()) throw fail(where + ": \"Terms\" is not an object");
      for (const auto& t : terms->value().get_object()) {
        if (!t.value().is_string()) throw fail(where + ": term \"" + std::string(t.key()) + "\" is not a text");
        l.Terms.emplace_back(std::string(t.key()), std::string(t.value().get_string()));
      }
    }
    out.push_back(std::move(l));
  }
  // The constructor may still throw, for an empty or repeated code.
  return LanguageSource(std::move(out));
}

const LanguageData* LanguageSource::Find(std::string_view code) const {
  for (const auto& l : languages_) {
    if (l.Code == code) return &l;
  }
  return nullptr;
}

std::vector<std::string> LanguageSource::GetLanguageCodes() const {
  std::vector<std::string> out;
  for (const auto& l : languages_) out.push_back(l.Code);
  return out;
}

namespace {
struct Globals {
  std::optional<LanguageSource> source;
  std::string code;
  std::vector<ILocalizationParamsManager*> providers;
};
// Built on first use, so a call made during static initialisation also finds a constructed object.
Globals& G() {
  static Globals g;
  return g;
}
const LanguageSource kEmptySource;
}  // namespace

void LocalizationManager::InitializeSource(LanguageSource source) { G().source = std::move(source); }
// Parsing finishes before the shared state is touched, so bad text leaves the previous source in
// place.
void LocalizationManager::InitializeSource(std::string_view text) { InitializeSource(LanguageSource::Parse(text)); }
bool LocalizationManager::IsSourceInitialized() { return G().source.has_value(); }
// Without a source this yields one with no languages, so lookups find nothing and need no separate
// check. The reference should not be kept across InitializeSource or Reset.
const LanguageSource& LocalizationManager::Source() { return G().source ? *G().source : kEmptySource; }

void LocalizationManager::SetCurrentLanguageCode(std::string code) { G().code = std::move(code); }
const std::string& LocalizationManager::GetCurrentLanguageCode() { return G().code; }

std::optional<std::string> LocalizationManager::GetTranslation(std::string_view term) {
  const LanguageData* lang = Source().Find(G().code);
  if (!lang) return std::nullopt;
  const std::string* text = lang->FindTerm(term);
  if (!text) return std::nullopt;
  return ApplyParameters(*text);
}

std::string LocalizationManager::Translate(std::string_view term) {
  auto t = GetTranslation(term);
  return t ? *t : std::string(term);
}

void LocalizationManager::RegisterGlobalParameters(ILocalizationParamsManager* provider) {
  auto& p = G().providers;
  // Null is ignored, and registering again keeps the provider's original position.
  if (provider && std::find(p.begin(), p.end(), provider) == p.end()) p.push_back(provider);
}

void LocalizationManager::UnregisterGlobalParameters(ILocalizationParamsManager* provider) {
  auto& p = G().providers;
  p.erase(std::remove(p.begin(), p.end(), provider), p.end());
}

std::optional<std::string> LocalizationManager::GetGlobalParameter(const std::string& param) {
  auto snapshot = G().providers;  // a provider may unregister while asked
  for (auto* provider : snapshot) {
    auto& live = G().providers;
    // The snapshot keeps the iteration valid, but an earlier provider may have removed this one,
    // and its object may be gone. A provider added meanwhile is not asked until the next call.
    if (std::find(live.begin(), live.end(), provider) == live.end()) continue;
    if (auto v = provider->GetParameterValue(param)) return v;
  }
  return std::nullopt;
}

std::string LocalizationManager::ApplyParameters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    // For "Hi {[Player]}!" open is 3 and close is 11, so the name is the 6 characters from 5, and
    // scanning resumes at 13 with "!".
    std::size_t open = text.find("{[", pos);
    // Leaving the loop keeps pos at the start of the uncopied tail, so an unclosed "{[" is
    // appended unchanged below.
    if (open == std::string_view::npos) break;
    std::size_t close = text.find("]}", open + 2);
    if (close == std::string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    std::string name(text.substr(open + 2, close - open - 2));
    if (auto v = GetGlobalParameter(name)) {
      out.append(*v);
    } else {
      out.append(text.substr(open, close + 2 - open));
    }
    // Scanning moves on in text, not in out, so inserted values are never searched for parameters.
    pos = close + 2;
  }
  out.append(text.substr(pos));
  return out;
}

void LocalizationManager::Reset() { G() = Globals{}; }

}  // namespace Platform
