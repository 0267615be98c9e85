/*
 * Checks the controller in a small scene: which volume the confiner holds after SetFollow and
 * after a frame, where pointer rays land, and what happens when the layer, cameras or volumes are
 * absent. The controller is created inside each test, not in SetUp, because its Awake looks up the
 * scene and the layer at that moment. Input and layer names are engine-wide state, so they are set
 * before the call that reads them.
 */
#include "ui/camera_controller.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "engine/input.h"
#include "engine/log.h"
#include "engine/screen.h"
#include "testing/engine_fixture.h"
#include "testing/frame_table.h"

namespace {

using Engine::GameObject;
using Engine::Vector3;
using Tarsk::CameraController;

constexpr int kRaycastLayer = 9;

// The scene the controller expects: main camera at z = -10 looking along +z, a virtual follow
// camera with its confiner, the left and right volumes, and the "CameraRaycast" layer.
class CameraControllerTest : public Testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Engine::Screen::SetSize(1080, 1920);
    auto* main = GameObject::Create("Main Camera");
    main->SetTag("MainCamera");
    camera = main->AddComponent<Engine::Camera>();
    main->GetTransform()->SetPosition({0, 0, -10});
    auto* rig = GameObject::Create("CM vcam");
    vcam = rig->AddComponent<Engine::VirtualFollowCamera>();
    confiner = rig->AddComponent<Engine::VirtualCameraConfiner>();
    // Both boxes are 400 deep: left spans z -300 to 100, right 100 to 500. The controller compares
    // the target's z with its own limits, not with these extents.
    left = Volume("LeftConfiner", -100);
    right = Volume("RightConfiner", 300);
  }
  static Engine::BoxCollider* Volume(const char* name, float z) {
    auto* go = GameObject::Create(name);
    go->GetTransform()->SetPosition({0, 0, z});
    go->SetLayer(2);  // not the raycast layer
    auto* box = go->AddComponent<Engine::BoxCollider>();
    box->SetSize({400, 400, 400});
    return box;
  }
  // The layer must be named before AddComponent, where Awake reads it; the volumes may follow,
  // since Awake does not touch them. With with_layer false the naming is left to the test.
  CameraController* MakeController(bool with_layer = true) {
    if (with_layer) Engine::LayerMask::SetLayerName(kRaycastLayer, "CameraRaycast");
    auto* c = GameObject::Create("CameraController")->AddComponent<CameraController>();
    c->SetLeftConfiner(left);
    c->SetRightConfiner(right);
    return c;
  }
  static GameObject* Ground(const char* name, Vector3 at, int layer, Vector3 size = {10, 10, 10}) {
    auto* go = GameObject::Create(name);
    go->GetTransform()->SetPosition(at);
    go->SetLayer(layer);
    go->AddComponent<Engine::BoxCollider>()->SetSize(size);
    return go;
  }
  // "L", "R" or "-" for the confiner's current volume.
  std::string Volume() const {
    Engine::Collider* v = confiner->BoundingVolume();
    return v == left ? "L" : v == right ? "R" : "-";
  }
  Engine::Camera* camera;
  Engine::VirtualFollowCamera* vcam;
  Engine::VirtualCameraConfiner* confiner;
  Engine::BoxCollider *left, *right;
};

TEST_F(CameraControllerTest, SetFollowPicksByZAboveZeroAndTheFrameRuleByZBelow200FromTheNextFrame) {
  auto* controller = MakeController();
  EXPECT_EQ(CameraController::Instance(), controller);
  EXPECT_EQ(CameraController::VirtualCamera(), vcam);
  EXPECT_EQ(CameraController::Confiner(), confiner);
  EXPECT_EQ(controller->GetCamera(), camera);
  EXPECT_EQ(controller->Layer(), 1 << kRaycastLayer);

  struct Case {
    float z;
    const char* after_set_follow;
    const char* after_next_frame;
  };
  // The border values show that both comparisons are strict: 0 > 0 fails, so SetFollow takes
  // right, then 0 < 200 takes left; 200 > 0 takes left, then 200 < 200 fails and the frame takes
  // right. At 100 both rules agree on left.
  const Case cases[] = {
      {-5, "R", "L"}, {250, "L", "R"}, {0, "R", "L"}, {200, "L", "R"}, {100, "L", "L"}, {-300, "R", "L"}, {0.5f, "L", "L"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "z = " << c.z);
    Testing::FrameTable table("confiner volume (0 left, 1 right, -1 none)", {"z", "volume"});
    auto* target = GameObject::Create("Player")->GetTransform();
    target->SetPosition({3, 1, c.z});
    Engine::LogCapture log;
    controller->SetFollow(target);
    table.Add("follow", {c.z, Volume() == "L" ? 0.0f : Volume() == "R" ? 1.0f : -1.0f});
    EXPECT_EQ(Volume(), c.after_set_follow);
    EXPECT_EQ(vcam->Follow(), target);
    EXPECT_EQ(vcam->LookAt(), target);
    // The other cases are whole numbers and print without a decimal part, so the int's text
    // matches them.
    EXPECT_EQ(log.Texts(Engine::LogType::Log),
              std::vector<std::string>{"toFollow.transform.position.z :" + std::string(c.z == 0.5f ? "0.5" : std::to_string(int(c.z)))});
    Frame();
    table.Add("frame", {c.z, Volume() == "L" ? 0.0f : 1.0f});
    EXPECT_EQ(Volume(), c.after_next_frame);
    EXPECT_TRUE(log.Texts(Engine::LogType::Error).empty());
    Engine::DestroyImmediate(target->GetGameObject());
  }

  // The target crosses z = 200 between frames; the public step does the same as the frame.
  auto* target = GameObject::Create("Player")->GetTransform();
  // A fresh object stands at z = 0: SetFollow takes right, then the frame takes left.
  controller->SetFollow(target);
  Frame();
  EXPECT_EQ(Volume(), "L");
  target->SetPosition({0, 0, 201});
  EXPECT_EQ(Volume(), "L");
  controller->Update();
  EXPECT_EQ(Volume(), "R");
  target->SetPosition({0, 0, 199});
  Frame();
  EXPECT_EQ(Volume(), "L");
  // Once the target is gone, the frames change nothing; a null target clears the camera's.
  Engine::DestroyImmediate(target->GetGameObject());
  // Set to right by hand because the last target stood at z = 199: a rule still running would
  // switch back to left.
  confiner->SetBoundingVolume(right);
  Frame();
  EXPECT_EQ(Volume(), "R");
  controller->SetFollow(nullptr);
  EXPECT_EQ(vcam->Follow(), nullptr);
  EXPECT_EQ(Volume(), "R");

  // The last one woken is the instance; a destroyed one reads as none.
  auto* second = MakeController();
  EXPECT_EQ(CameraController::Instance(), second);
  Engine::DestroyImmediate(second->GetGameObject());
  // The first controller is still alive, yet Instance() does not fall back to it.
  EXPECT_EQ(CameraController::Instance(), nullptr);
}

TEST_F(CameraControllerTest, GetUserTouchCastsFromTheFirstTouchOrTheMouseOnTheRaycastLayerOnly) {
  auto* controller = MakeController();
  Ground("Ground", {0, 0, 20}, kRaycastLayer);                   // its near face at z = 15
  Ground("Blocker", {0, 0, 0}, 0, {1, 1, 1});                    // nearer, another layer: ignored
  Ground("Distant", {600, 0, 1500}, kRaycastLayer, {500, 500, 10});  // beyond 1000 units
  Testing::FrameTable table("GetUserTouch", {"touches", "x", "y", "hit x", "hit y", "hit z"});
  struct Case {
    const char* name;
    std::vector<Engine::Vector2> touches;
    Engine::Vector2 mouse;
    bool hit;
  };
  // In the third case the second touch and the mouse are both off the ground, so a hit proves that
  // the first touch was used. The fourth shows that a touch wins even when it hits nothing: there
  // is no second try with the mouse.
  const Case cases[] = {
      {"mouse at the centre", {}, {540, 960}, true},
      {"mouse off centre", {}, {600, 1000}, true},
      {"the first touch wins over the mouse", {{560, 950}, {10, 10}}, {10, 10}, true},
      {"a touch off the ground, mouse on it", {{10, 10}}, {540, 960}, false},
      {"mouse off the ground", {}, {10, 10}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::Input::SetTouches(c.touches);
    Engine::Input::SetMousePosition(c.mouse);
    const Vector3 got = controller->GetUserTouch();
    const Engine::Vector2 p = c.touches.empty() ? c.mouse : c.touches.front();
    table.Add(c.name, {float(c.touches.size()), p.x, p.y, got.x, got.y, got.z});
    if (!c.hit) {
      EXPECT_EQ(got, (Vector3{}));
      continue;
    }
    // The camera's ray met with the plane z = 15 in double.
    const Engine::Ray ray = camera->ScreenPointToRay(Vector3{p.x, p.y, 1});
    // Solves origin.z + t * direction.z = 15 for t; a hit on Blocker would give z = -0.5 instead.
    const double t = (15.0 - ray.origin.z) / ray.direction.z;
    EXPECT_NEAR(got.x, ray.origin.x + t * ray.direction.x, 1e-4);
    EXPECT_NEAR(got.y, ray.origin.y + t * ray.direction.y, 1e-4);
    EXPECT_NEAR(got.z, 15.0, 1e-4);
  }
  // Beyond 1000 units: no hit, the same (0, 0, 0) as a hit at the origin.
  Engine::Input::ClearTouches();
  // The middle of Distant's near face, at 1500 - 5 = 1495, lies 1505 in front of the camera at z =
  // -10.
  const Vector3 far_point = camera->WorldToScreenPoint({600, 0, 1495});
  Engine::Input::SetMousePosition({far_point.x, far_point.y});
  EXPECT_EQ(controller->GetUserTouch(), (Vector3{}));
  // The same ray without a limit reaches the box, so the miss above comes from distance and not
  // from aim.
  auto unlimited = Engine::Physics::Raycast(camera->ScreenPointToRay(far_point), Engine::Physics::kInfinity, 1 << kRaycastLayer);
  ASSERT_TRUE(unlimited.has_value());
  EXPECT_EQ(unlimited->gameObject->Name(), "Distant");
  // Non-finite pointer positions: no hit, no NaN.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    Engine::Input::SetMousePosition({bad, 960});
    EXPECT_EQ(controller->GetUserTouch(), (Vector3{}));
  }
}

TEST_F(CameraControllerTest, AMissingRaycastLayerGivesMaskZeroAndAnErrorLineAndLayer31IsTheSignBit) {
  // On layer 0, so a mask of 1 would hit it at z = 15 while a mask of 0 must not.
  Ground("Ground", {0, 0, 20}, 0);
  Ground("Top", {0, 0, 40}, 31);  // what 1 << -1 would pick on a machine that masks the shift
  Engine::Input::SetMousePosition({540, 960});
  {
    Engine::LogCapture log;
    auto* controller = MakeController(false);
    EXPECT_EQ(controller->Layer(), 0);
    EXPECT_TRUE(log.Contains("CameraController: no layer named \"CameraRaycast\"; touches hit nothing"));
    EXPECT_EQ(controller->GetUserTouch(), (Vector3{}));
    Engine::DestroyImmediate(controller->GetGameObject());
  }
  Engine::LayerMask::SetLayerName(31, "CameraRaycast");
  auto* controller = MakeController(false);
  EXPECT_EQ(controller->Layer(), INT_MIN);
  // The near face of Top is at 40 - 5 = 35; Ground stands in front of it, but the mask leaves it
  // out.
  EXPECT_NEAR(controller->GetUserTouch().z, 35.0f, 1e-4);
}

TEST_F(CameraControllerTest, MissingSceneAndCameraPiecesAreErrorLinesAndSkippedSteps) {
  // The confiner sits on the same rig, so this removes it too, hence the second error line.
  Engine::DestroyImmediate(vcam->GetGameObject());
  Engine::DestroyImmediate(camera->GetGameObject());
  Engine::LogCapture log;
  auto* controller = MakeController();
  EXPECT_TRUE(log.Contains("CameraController: no virtual follow camera in the scene"));
  EXPECT_TRUE(log.Contains("CameraController: no camera confiner in the scene"));
  EXPECT_TRUE(log.Contains("CameraController: no main camera"));
  auto* target = GameObject::Create("Player")->GetTransform();
  // The target is stored even with no camera and no confiner; Confine returns before it looks at
  // the volumes.
  controller->SetFollow(target);
  Frame();
  EXPECT_EQ(controller->ToFollow(), target);
  Engine::Input::SetMousePosition({540, 960});
  EXPECT_EQ(controller->GetUserTouch(), (Vector3{}));

  // With the confiner back but no left volume: one error line at SetFollow, none per frame.
  Engine::DestroyImmediate(controller->GetGameObject());
  // References are looked up at wake alone, so the new rig has to exist before the new controller
  // does.
  auto* rig = GameObject::Create("CM vcam 2");
  rig->AddComponent<Engine::VirtualFollowCamera>();
  auto* confiner2 = rig->AddComponent<Engine::VirtualCameraConfiner>();
  auto* again = MakeController();
  again->SetLeftConfiner(nullptr);
  // Drops the lines from waking, among them the one for the main camera, which is still absent.
  log.Clear();
  // At z = 10 both rules ask for the left volume, so the frames meet the null volume too, but with
  // report false they stay silent.
  target->SetPosition({0, 0, 10});
  again->SetFollow(target);
  Frames(3);
  EXPECT_EQ(log.Texts(Engine::LogType::Error), std::vector<std::string>{"CameraController: no left confiner volume"});
  EXPECT_EQ(confiner2->BoundingVolume(), nullptr);
}

}  // namespace
