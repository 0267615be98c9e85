/*
 * Tests the two camera helpers on engine objects. The lens size must equal the number a Python
 * reference script gives for the same screen, and the canvas test checks which camera arrives and
 * when. Both rely on the fixture's timing: Awake runs inside AddComponent on an active object,
 * while Start waits for Frame(). The screen size is global state, so it is set before the frame
 * that reads it.
 */
#include "ui/camera_adaptation.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/log.h"
#include "engine/screen.h"
#include "engine/ui_widgets.h"
#include "engine/virtual_camera.h"
#include "testing/engine_fixture.h"
#include "testing/run_tool.h"
#include "ui/attach_camera.h"

namespace {

using Engine::GameObject;

class CameraHelpersTest : public Testing::EngineFixture {};

TEST_F(CameraHelpersTest, AdaptationKeepsTheVisibleWidthLikeTheSinglePrecisionReference) {
  // The extremes stretch the range: 1 x 4000 gives 5.4 / 0.00025 = 21600, and 4000 x 1 gives 5.4 /
  // 4000 = 0.00135.
  const std::vector<std::pair<int, int>> screens = {{1080, 2400}, {1080, 1920}, {1920, 1080}, {720, 1280},
                                                    {1242, 2688}, {1, 4000},    {4000, 1}};
  std::string input;
  for (auto [w, h] : screens) input += std::to_string(w) + " " + std::to_string(h) + "\n";
  // One run answers for the whole list; the loop reads one number per screen, in input order.
  std::istringstream want(
      Testing::RunTool("python3 " TARSK_SOURCE_DIR "/src/ui/camera_adaptation_reference.py", input));
  for (auto [w, h] : screens) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    float expected = 0;
    ASSERT_TRUE(want >> expected);
    Engine::Screen::SetSize(w, h);
    // A new rig per screen, as Start runs once per component.
    auto* rig = GameObject::Create("CM vcam");
    auto* vcam = rig->AddComponent<Engine::VirtualFollowCamera>();
    auto* adaptation = rig->AddComponent<Tarsk::CameraAdaptation>();
    EXPECT_EQ(vcam->LensOrthographicSize(), 10.0f);  // nothing before start
    Frame();
    EXPECT_EQ(adaptation->factWidth, float(w));
    EXPECT_EQ(adaptation->factHeight, float(h));
    // Exact equality needs the same rounding steps as the reference, so dividing in another order
    // can fail here.
    EXPECT_EQ(vcam->LensOrthographicSize(), expected);
    Engine::DestroyImmediate(rig);
  }
  // The 1080 x 2400 phone: 5.4 / 0.45 = 12 (up to single-precision rounding).
  Engine::Screen::SetSize(1080, 2400);
  auto* rig = GameObject::Create("CM vcam");
  auto* vcam = rig->AddComponent<Engine::VirtualFollowCamera>();
  rig->AddComponent<Tarsk::CameraAdaptation>();
  Frame();
  EXPECT_NEAR(vcam->LensOrthographicSize(), 12.0f, 2e-6f);

  // Without a virtual camera: an error line, nothing else.
  Engine::LogCapture log;
  GameObject::Create("Bare")->AddComponent<Tarsk::CameraAdaptation>();
  Frame();
  EXPECT_TRUE(log.Contains("CameraAdaptation: no virtual follow camera on 'Bare'"));
}

TEST_F(CameraHelpersTest, AttachCameraGivesTheCanvasTheMainCameraWhenItWakes) {
  auto* main = GameObject::Create("Main Camera");
  main->SetTag("MainCamera");
  auto* cam = main->AddComponent<Engine::Camera>();
  // Untagged, so the check below tells the tagged main camera from just any camera.
  GameObject::Create("Other Camera")->AddComponent<Engine::Camera>();
  auto* ui = GameObject::Create("WorldCanvas", nullptr, GameObject::TransformKind::Rect);
  auto* canvas = ui->AddComponent<Engine::Canvas>();
  canvas->SetRenderMode(Engine::Canvas::RenderMode::WorldSpace);
  EXPECT_EQ(canvas->WorldCamera(), nullptr);
  ui->AddComponent<Tarsk::AttachCamera>();
  EXPECT_EQ(canvas->WorldCamera(), cam);

  // Woken later, when the object becomes active.
  auto* hidden = GameObject::Create("Hidden", nullptr, GameObject::TransformKind::Rect);
  // Deactivated before the component is added, which holds Awake back until SetActive(true).
  hidden->SetActive(false);
  auto* late = hidden->AddComponent<Engine::Canvas>();
  hidden->AddComponent<Tarsk::AttachCamera>();
  EXPECT_EQ(late->WorldCamera(), nullptr);
  hidden->SetActive(true);
  EXPECT_EQ(late->WorldCamera(), cam);

  // The capture must exist before AddComponent, since Awake logs during that call.
  Engine::LogCapture log;
  GameObject::Create("NoCanvas")->AddComponent<Tarsk::AttachCamera>();
  EXPECT_TRUE(log.Contains("AttachCamera: no Canvas on 'NoCanvas'"));
}

}  // namespace
