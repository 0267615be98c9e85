/*
 * Clicks links in a rich text and compares the logged and called-back ids with the expected ones.
 * Canvas text is clicked through the event system by the pointer driver, while text outside a
 * canvas gets its handler called directly. Hit areas are set by hand, so the results do not depend
 * on font layout.
 */
#include "ui/gui_ext/ui_hyper_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/event_system.h"
#include "engine/log.h"
#include "engine/screen.h"
#include "engine/ui_widgets.h"
#include "testing/engine_fixture.h"

namespace Tarsk {
namespace {

using Engine::GameObject;
constexpr auto kRect = GameObject::TransformKind::Rect;

class UiHyperLinkTest : public Testing::EngineFixture {};

TEST_F(UiHyperLinkTest, AClickOnALinkLogsItAndCallsBack) {
  Engine::Screen::SetSize(1080, 1920);
  GameObject::Create("EventSystem")->AddComponent<Engine::EventSystem>();
  // A main camera looking elsewhere: overlay text is still hit at its screen pixels.
  auto* cam = GameObject::Create("Main Camera");
  cam->SetTag("MainCamera");
  cam->AddComponent<Engine::Camera>();
  cam->GetTransform()->SetPosition({5000, 0, -10});
  auto* canvas = GameObject::Create("Canvas", nullptr, kRect);
  canvas->AddComponent<Engine::Canvas>();
  canvas->AddComponent<Engine::GraphicRaycaster>();
  auto* go = GameObject::Create("Rich", canvas, kRect);
  auto* rt = static_cast<Engine::RectTransform*>(go->GetTransform());
  rt->SetSizeDelta({400, 100});
  rt->SetPosition({540, 960, 0});
  auto* text = go->AddComponent<Engine::RichText>();
  text->SetText(R"(Read <link="terms">the terms</link> or <link=faq>FAQ</link>)");
  // Areas are relative to the text's centre at (540, 960): link 0 covers screen x 390..490 and
  // link 1 x 590..650, both at y 960..990.
  text->SetLinkHitAreas(0, {{-150, 0, 100, 30}});
  text->SetLinkHitAreas(1, {{50, 0, 60, 30}});
  auto* link = go->AddComponent<UiHyperLink>();
  std::vector<std::string> got;
  Frame();
  Engine::LogCapture log;
  Engine::PointerDriver pointer;
  pointer.Click({440, 970});  // no callback yet: logged only
  link->Callback = [&](const std::string& id) { got.push_back(id); };
  // Exactly on the left edge of link 1, 590 - 540 = 50, which counts as a hit.
  pointer.Click({590, 975});
  pointer.Click({540, 940});  // on the text, on no link
  pointer.Click({400, 965});
  EXPECT_EQ(got, (std::vector<std::string>{"faq", "terms"}));
  EXPECT_EQ(log.Texts(Engine::LogType::Log),
            (std::vector<std::string>{"UiHyperLink=terms", "UiHyperLink=faq", "UiHyperLink=terms"}));

  // Text outside any canvas is seen through the main camera.
  cam->GetTransform()->SetPosition({0, 0, -10});
  auto* world = GameObject::Create("Sign");
  auto* wt = world->AddComponent<Engine::RichText>();
  wt->SetText(R"(<link="door">Door</link>)");
  wt->SetLinkHitAreas(0, {{-1, -1, 2, 2}});
  auto* wl = world->AddComponent<UiHyperLink>();
  wl->Callback = [&](const std::string& id) { got.push_back(id); };
  Engine::PointerEventData d;
  // The camera now looks straight at the origin, so the screen centre falls in the sign's area of
  // -1..1; (10, 10) misses it.
  d.position = {540, 960};
  wl->OnPointerClick(d);
  d.position = {10, 10};
  wl->OnPointerClick(d);
  EXPECT_EQ(got.back(), "door");
  EXPECT_EQ(got.size(), 3u);
}

}  // namespace
}  // namespace Tarsk
