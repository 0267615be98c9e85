/*
 * Checks the label record through whole engine frames, with behaviours that draw one label in the
 * starting tint and one in black.
 */
#include "engine/imgui.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/game_object.h"
#include "testing/engine_fixture.h"

namespace {

class ImGuiTest : public Testing::EngineFixture {};

struct Drawer : Engine::Behaviour {
  int draws = 0;
  std::string text;
  void OnGUI() override {
    ++draws;
    Engine::Gui::Label({1, 2, 3, 4}, text);
    Engine::Gui::SetColor({0, 0, 0, 1});
    Engine::Gui::Label({5, 6, 7, 8}, text, Engine::GuiStyle{20});
  }
};

TEST_F(ImGuiTest, StartedBehavioursDrawOncePerFrameInCreationOrderAndTheRecordRestarts) {
  auto* a = Engine::GameObject::Create("A")->AddComponent<Drawer>();
  a->text = "a";
  auto* b = Engine::GameObject::Create("B")->AddComponent<Drawer>();
  b->text = "b";
  auto* off = Engine::GameObject::Create("Off")->AddComponent<Drawer>();
  // Disabled before the first Frame, so its OnGUI must not run at all.
  off->SetEnabled(false);
  Frame();
  Frame();
  const Engine::Color white{}, black{0, 0, 0, 1};
  using L = Engine::Gui::LabelCall;
  // Two frames ran, yet four labels remain, two for each enabled drawer. B's first label is white
  // although A left the tint black.
  EXPECT_EQ(Engine::Gui::Labels(),
            (std::vector<L>{{{1, 2, 3, 4}, "a", white, 0}, {{5, 6, 7, 8}, "a", black, 20},
                            {{1, 2, 3, 4}, "b", white, 0}, {{5, 6, 7, 8}, "b", black, 20}}));
  EXPECT_EQ(a->draws, 2);
  EXPECT_EQ(off->draws, 0);
  Engine::DestroyImmediate(a->GetGameObject());
  Frame();
  // With A destroyed only B's two labels are left.
  EXPECT_EQ(Engine::Gui::Labels().size(), 2u);
  EXPECT_EQ(Engine::Gui::Labels()[0].text, "b");
}

}  // namespace
