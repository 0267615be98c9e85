/*
 * Checks the widgets' state rules by calling them directly, as host code would: which slider
 * changes are notified, when a button's click gets through, and what a copy made from a template
 * keeps. Listeners append to local vectors, so the tests can compare the exact sequence of calls.
 */
#include "engine/ui_widgets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/engine_fixture.h"

namespace {

using ::testing::ElementsAre;

class UiWidgetsTest : public Testing::EngineFixture {
 protected:
  Engine::GameObject* NewUi(const char* name) {
    return Engine::GameObject::Create(name, nullptr, Engine::GameObject::TransformKind::Rect);
  }
};

TEST_F(UiWidgetsTest, SliderClampsAndNotifiesOnlyRealChanges) {
  auto* s = NewUi("Progress")->AddComponent<Engine::Slider>();
  std::vector<float> seen;
  s->OnValueChanged.AddListener([&](float v) { seen.push_back(v); });
  s->SetValue(0.5f);
  s->SetValue(0.5f);
  s->SetValue(7);
  // NaN falls back to the minimum, so this is a real change from 1 to 0 and is notified; the 0.25
  // after it is stored silently.
  s->SetValue(std::numeric_limits<float>::quiet_NaN());
  s->SetValueWithoutNotify(0.25f);
  EXPECT_THAT(seen, ElementsAre(0.5f, 1.0f, 0.0f));
  EXPECT_EQ(s->Value(), 0.25f);
  s->SetRange(0, 10);
  s->SetWholeNumbers(true);
  s->SetValue(3.4f);
  EXPECT_EQ(s->Value(), 3.0f);
  EXPECT_FLOAT_EQ(s->NormalizedValue(), 0.3f);
}

TEST_F(UiWidgetsTest, ButtonClicksReachListenersOnlyWhenItAcceptsInput) {
  auto* go = NewUi("BtnOk");
  auto* b = go->AddComponent<Engine::Button>();
  std::vector<std::string> calls;
  // Declared before the first listener, which captures it by reference and reads the id only once
  // the click runs.
  std::uint64_t second = 0;
  b->OnClick.AddListener([&] {
    calls.push_back("first");
    b->OnClick.RemoveListener(second);  // removed during the click: not called
  });
  second = b->OnClick.AddListener([&] { calls.push_back("second"); });
  b->Click();
  b->SetInteractable(false);
  b->Click();
  b->SetInteractable(true);
  go->SetActive(false);
  b->Click();
  go->SetActive(true);
  // The two blocked clicks added nothing, so this one supplies the other "first"; removing the
  // second listener again finds no match and does nothing.
  b->Click();
  EXPECT_THAT(calls, ElementsAre("first", "first"));
  b->OnClick.RemoveAllListeners();
  b->Click();
  EXPECT_EQ(calls.size(), 2u);
}

TEST_F(UiWidgetsTest, AnInstantiatedButtonStartsWithoutTheOriginalsListeners) {
  auto tmpl = Engine::GameObject::CreateTemplate("Box", Engine::GameObject::TransformKind::Rect);
  auto* text = tmpl->AddComponent<Engine::Text>();
  text->SetText("版本号 1.0.3");
  tmpl->AddComponent<Engine::Button>()->OnClick.AddListener([] {});
  tmpl->AddComponent<Engine::RawImage>()->SetUvRect({0.1f, 0, 0.8f, 1});
  // The widgets' values are copied, but the event's copy constructor leaves the new listener list
  // empty.
  auto* copy = Engine::GameObject::Instantiate(*tmpl);
  EXPECT_EQ(copy->GetComponent<Engine::Text>()->GetText(), "版本号 1.0.3");
  EXPECT_EQ(copy->GetComponent<Engine::Button>()->OnClick.ListenerCount(), 0u);
  EXPECT_EQ(copy->GetComponent<Engine::RawImage>()->UvRect(), (Engine::Rect{0.1f, 0, 0.8f, 1}));
  EXPECT_NE(copy->GetComponent<Engine::Text>()->GetRectTransform(), nullptr);
}

}  // namespace
