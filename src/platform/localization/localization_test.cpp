/*
 * Checks translation, provider lookup and source parsing through the public calls. The manager's
 * state is process-wide, so the fixture resets it around each test. The two provider types cover
 * the two behaviours that matter to the lookup: answering from a map, and changing the provider
 * list in the middle of a query.
 */
#include "platform/localization/localization.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

namespace {

using Platform::LanguageSource;
using Platform::LocalizationError;
using Platform::LocalizationManager;

// The English "Hello" ends in an unclosed "{[", which has to come through unchanged beside the
// closed parameters.
constexpr const char* kSource = R"({
  "Languages": [
    { "Code": "zh-CN", "Name": "简体中文", "Terms": { "Loading": "加载中", "Hello": "你好 {[Player]}" } },
    { "Code": "en-US", "Name": "English", "Terms": { "Loading": "Loading", "Hello": "Hi {[Player]}, {[Unknown]} {[Gold]}{[" } }
  ]
})";

// A missing key gives no value, which passes the question to the next provider; a stored empty
// string would count as an answer and end the search.
struct MapProvider : Platform::ILocalizationParamsManager {
  std::map<std::string, std::string> values;
  std::optional<std::string> GetParameterValue(const std::string& p) override {
    auto it = values.find(p);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
};

class LocalizationTest : public ::testing::Test {
 protected:
  void SetUp() override { LocalizationManager::Reset(); }
  void TearDown() override { LocalizationManager::Reset(); }
};

TEST_F(LocalizationTest, TranslatesInTheCurrentLanguage) {
  LocalizationManager::InitializeSource(std::string_view(kSource));
  EXPECT_EQ(LocalizationManager::Source().GetLanguageCodes(), (std::vector<std::string>{"zh-CN", "en-US"}));
  // The current code is still empty here, and a source cannot hold a language with an empty code,
  // so the lookup finds none.
  EXPECT_EQ(LocalizationManager::GetTranslation("Loading"), std::nullopt);  // no language yet
  LocalizationManager::SetCurrentLanguageCode("zh-CN");
  EXPECT_EQ(LocalizationManager::GetTranslation("Loading"), "加载中");
  LocalizationManager::SetCurrentLanguageCode("en-US");
  EXPECT_EQ(LocalizationManager::GetCurrentLanguageCode(), "en-US");
  EXPECT_EQ(LocalizationManager::GetTranslation("Loading"), "Loading");
  EXPECT_EQ(LocalizationManager::GetTranslation("Missing"), std::nullopt);
  EXPECT_EQ(LocalizationManager::Translate("Missing"), "Missing");
  // A code the source lacks is accepted, and there is no fallback to the language set before it.
  LocalizationManager::SetCurrentLanguageCode("ja-JP");
  EXPECT_EQ(LocalizationManager::GetTranslation("Loading"), std::nullopt);
}

TEST_F(LocalizationTest, GlobalParametersComeFromTheFirstProviderThatKnowsThem) {
  LocalizationManager::InitializeSource(std::string_view(kSource));
  LocalizationManager::SetCurrentLanguageCode("en-US");
  MapProvider a, b;
  // Both providers know "Player", so the result shows which was asked first; only b knows "Gold",
  // so that question has to pass through a.
  a.values = {{"Player", "Ann"}};
  b.values = {{"Player", "Bob"}, {"Gold", "{[Player]}"}};
  LocalizationManager::RegisterGlobalParameters(&a);
  LocalizationManager::RegisterGlobalParameters(&b);
  LocalizationManager::RegisterGlobalParameters(&a);  // nothing new
  // One pass: a value that looks like a parameter is not expanded again.
  EXPECT_EQ(LocalizationManager::GetTranslation("Hello"), "Hi Ann, {[Unknown]} {[Player]}{[");
  // With a gone the same text takes "Player" from b, which shows that values are looked up at each
  // translation and not stored.
  LocalizationManager::UnregisterGlobalParameters(&a);
  EXPECT_EQ(LocalizationManager::GetTranslation("Hello"), "Hi Bob, {[Unknown]} {[Player]}{[");
  // The providers are locals that die before TearDown runs, so they are taken off the list inside
  // the test body.
  LocalizationManager::UnregisterGlobalParameters(&b);
  EXPECT_EQ(LocalizationManager::GetGlobalParameter("Player"), std::nullopt);
}

// Returns no value on purpose: an answer would end the lookup before it reached the provider that
// was just removed.
struct SelfRemoving : Platform::ILocalizationParamsManager {
  std::optional<std::string> GetParameterValue(const std::string&) override {
    LocalizationManager::UnregisterGlobalParameters(this);
    // A null next does nothing here, because null is never put on the list.
    LocalizationManager::UnregisterGlobalParameters(next);
    return std::nullopt;
  }
  Platform::ILocalizationParamsManager* next = nullptr;
};

TEST_F(LocalizationTest, ProviderUnregisteringProvidersWhileAskedIsSafe) {
  SelfRemoving first;
  MapProvider second;
  second.values = {{"X", "x"}};
  first.next = &second;
  LocalizationManager::RegisterGlobalParameters(&first);
  LocalizationManager::RegisterGlobalParameters(&second);
  // The second provider does hold "X", so a lookup that trusted its snapshot without checking the
  // live list would return "x".
  EXPECT_EQ(LocalizationManager::GetGlobalParameter("X"), std::nullopt);  // second was removed meanwhile
}

TEST_F(LocalizationTest, MalformedSourcesAreRejected) {
  // Each pair is a source text and the start of the message expected after "language source: ".
  // Valid entries placed before the bad one, as in the "Languages[1]" case, check that the index
  // is right.
  const std::pair<const char*, const char*> bad[] = {
      {"", "not JSON"},
      {"[]", "not a JSON object"},
      {R"({"Languages":{}})", "\"Languages\" is not an array"},
      {R"({"Languages":[1]})", "Languages[0] is not an object"},
      {R"({"Languages":[{"Name":"x"}]})", "Languages[0]: \"Code\" is not a text"},
      {R"({"Languages":[{"Code":""}]})", "a language without a code"},
      {R"({"Languages":[{"Code":"a"},{"Code":"a"}]})", "code \"a\" listed twice"},
      {R"({"Languages":[{"Code":"a","Terms":[]}]})", "Languages[0]: \"Terms\" is not an object"},
      {R"({"Languages":[{"Code":"a"},{"Code":"b","Terms":{"k":1}}]})", "Languages[1]: term \"k\" is not a text"},
      {R"({"Languages":[{"Code":"a","Name":2}]})", "Languages[0]: \"Name\" is not a text"},
  };
  for (const auto& [text, reason] : bad) {
    try {
      LanguageSource::Parse(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const LocalizationError& e) {
      // A position of 0 means the message begins with the reason, so whatever follows, such as the
      // JSON library's own wording, may vary.
      EXPECT_EQ(std::string(e.what()).find(std::string("language source: ") + reason), 0u) << text << " -> " << e.what();
    }
  }
  // Parse on its own must not touch the manager, whether it succeeds or fails.
  EXPECT_FALSE(LocalizationManager::IsSourceInitialized());
}

}  // namespace
