// The tutorial hole: mask values against a single-precision python3 reference, frame by frame with
// the manual clock, and touches through the pointer driver and the event system.
#include "ui/gui_ext/tutorial_guide/tutorial_guide.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/physics.h"
#include "engine/rect_transform_utility.h"
#include "engine/screen.h"
#include "engine/time.h"
#include "testing/bit_oracle.h"
#include "testing/engine_fixture.h"
#include "testing/frame_table.h"

namespace {

using Engine::GameObject;
using Engine::PointerEventData;
using Engine::RectTransform;
using Engine::Vector2;
using Engine::Vector3;
using Engine::Vector4;
using Tarsk::GuideType;
using Tarsk::GuiTutorialCircleGuide;
using Tarsk::GuiTutorialGuideController;
using Tarsk::GuiTutorialGuidePanel;
using Tarsk::GuiTutorialRectGuide;
using Tarsk::TranslateType;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Makes GameObject::Create attach a RectTransform, which the static_casts of GetTransform() to
// RectTransform* in these tests depend on.
constexpr auto kRect = GameObject::TransformKind::Rect;
// Shared by all TouchLog instances, so its order is the order in which the objects heard their
// events. It outlives a single test, hence the clearing in SetUp and TearDown.
std::vector<std::string> g_events;

// Records each event as object name, dot, event, for example "TouchCube1.Down", so one list shows
// both who was reached and in what order.
class TouchLog : public Engine::Behaviour,
                 public Engine::IPointerDownHandler,
                 public Engine::IPointerUpHandler,
                 public Engine::IPointerClickHandler,
                 public Engine::IDragHandler {
 public:
  void OnPointerDown(PointerEventData&) override { g_events.push_back(Name() + ".Down"); }
  void OnPointerUp(PointerEventData&) override { g_events.push_back(Name() + ".Up"); }
  void OnPointerClick(PointerEventData&) override { g_events.push_back(Name() + ".Click"); }
  void OnDrag(PointerEventData&) override { g_events.push_back(Name() + ".Drag"); }
};

class Reference : public Testing::BitOracle {
 public:
  // The path is built by literal concatenation, so TARSK_SOURCE_DIR must expand to a string
  // literal.
  Reference() : BitOracle(TARSK_SOURCE_DIR "/src/ui/gui_ext/tutorial_guide/tutorial_guide_reference.py") {}
};

// Reference rows and frame tables hold floats, so a state flag enters them as 1 or 0 next to the
// measured values.
float Flag(bool b) { return b ? 1.0f : 0.0f; }

// An overlay canvas on a 1080 x 1920 screen (canvas units are pixels from the centre), a
// full-screen image below, a "TouchCube1" and a "Plain" image at the hole's place, and the panel
// on top: mask image, both guides, controller and panel, with the child "ImageMask".
class TutorialGuideTest : public Testing::EngineFixture {
 protected:
  // Creation order matters here: later siblings of a canvas are drawn above earlier ones and are
  // hit first. TouchCube1 therefore covers the middle of the larger Plain, and the panel, made
  // last, covers everything.
  void SetUp() override {
    EngineFixture::SetUp();
    g_events.clear();
    Engine::Screen::SetSize(1080, 1920);
    GameObject::Create("EventSystem")->AddComponent<Engine::EventSystem>();
    canvas_go = GameObject::Create("Canvas", nullptr, kRect);
    canvas = canvas_go->AddComponent<Engine::Canvas>();
    canvas_go->AddComponent<Engine::GraphicRaycaster>();
    MakeImage("Below", {0, 0}, {1080, 1920})->AddComponent<TouchLog>();
    MakeImage("Plain", {640, 1160}, {60, 60})->AddComponent<TouchLog>();
    MakeImage("TouchCube1", {640, 1160}, {50, 50})->AddComponent<TouchLog>();
    target = static_cast<RectTransform*>(MakeImage("Target", {640, 1160}, {200, 100})->GetTransform());
    // The target lies above TouchCube1 at the same centre and is larger, so it would take the
    // touches meant for the cube if it were a raycast target.
    target->GetGameObject()->GetComponent<Engine::Image>()->SetRaycastTarget(false);
    MakePanel();
  }
  void TearDown() override {
    EngineFixture::TearDown();
    g_events.clear();
  }
  // An image whose centre sits at the screen point.
  GameObject* MakeImage(const char* name, Vector2 centre, Vector2 size) {
    auto* go = GameObject::Create(name, canvas_go, kRect);
    go->AddComponent<Engine::Image>();
    auto* rt = static_cast<RectTransform*>(go->GetTransform());
    rt->SetSizeDelta(size);
    // Under the overlay canvas world positions are screen pixels: (640, 1160) less the screen
    // centre (540, 960) gives canvas (100, 200), the hole position used in the tests.
    rt->SetPosition({centre.x, centre.y, 0});
    return go;
  }
  void MakePanel() {
    panel_go = GameObject::Create("GuidePanel", canvas_go, kRect);
    // Kept inactive while it is assembled, so the controller wakes only after the image, guides
    // and materials are in place. Waking without a material logs an exception, as
    // ControllerWakeFailures shows.
    panel_go->SetActive(false);
    auto* rt = static_cast<RectTransform*>(panel_go->GetTransform());
    // Anchors from 0 to 1 with a zero size delta stretch the panel over the whole canvas, so the
    // mask image can catch a touch anywhere on the screen.
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({1, 1});
    rt->SetSizeDelta({0, 0});
    rt->SetAnchoredPosition({0, 0});
    panel_go->AddComponent<Engine::Image>();
    rect_guide = panel_go->AddComponent<GuiTutorialRectGuide>();
    circle_guide = panel_go->AddComponent<GuiTutorialCircleGuide>();
    controller = panel_go->AddComponent<GuiTutorialGuideController>();
    controller->rectMat = rect_mat;
    controller->circleMat = circle_mat;
    panel = panel_go->AddComponent<GuiTutorialGuidePanel>();
    GameObject::Create("ImageMask", panel_go, kRect);
    panel_go->SetActive(true);
  }
  static Vector4 CenterOf(const Engine::Material& m) { return m.GetVector("_Center"); }

  // One material per shape, held jointly with the controller. The guides write their values into
  // these same objects, so the tests read the mask state straight from here.
  std::shared_ptr<Engine::Material> rect_mat =
      std::make_shared<Engine::Material>(Engine::Shader::Register("UI/TutorialRect"), "rect");
  std::shared_ptr<Engine::Material> circle_mat =
      std::make_shared<Engine::Material>(Engine::Shader::Register("UI/TutorialCircle"), "circle");
  GameObject *canvas_go = nullptr, *panel_go = nullptr;
  Engine::Canvas* canvas = nullptr;
  RectTransform* target = nullptr;
  GuiTutorialRectGuide* rect_guide = nullptr;
  GuiTutorialCircleGuide* circle_guide = nullptr;
  GuiTutorialGuideController* controller = nullptr;
  GuiTutorialGuidePanel* panel = nullptr;
  Engine::PointerDriver pointer;
};

TEST_F(TutorialGuideTest, HoleAroundTheTargetInCanvasUnits) {
  // The 200 x 100 target at canvas (100, 200): corners (0, 150) .. (200, 250).
  panel->SetUIMask({100, 200}, {200, 100}, true);
  // The flag true picks the rectangle with its centre set directly; false, used further down,
  // picks the circle with a timed centre move.
  EXPECT_EQ(panel_go->GetComponent<Engine::Image>()->GetMaterial(), rect_mat);
  EXPECT_EQ(controller->guideType, GuideType::Rect);
  EXPECT_EQ(CenterOf(*rect_mat), (Vector4{100, 200, 0, 0}));  // Direct: at once
  // The sliders hold half extents: 200 / 2 = 100 and 100 / 2 = 50.
  EXPECT_EQ(rect_mat->GetFloat("_SliderX"), 100);
  EXPECT_EQ(rect_mat->GetFloat("_SliderY"), 50);
  EXPECT_EQ(controller->Center(), (Vector3{100, 200, 0}));

  controller->Guide(canvas, target, GuideType::Circle, TranslateType::Direct, 0);
  EXPECT_EQ(panel_go->GetComponent<Engine::Image>()->GetMaterial(), circle_mat);
  circle_guide->center.z = 7;  // z is the guide's own; w is always written as 0
  controller->Guide(canvas, target, GuideType::Circle, TranslateType::Direct, 0);
  EXPECT_EQ(CenterOf(*circle_mat), (Vector4{100, 200, 7, 0}));

  Reference ref;
  // Corners run from bottom left through top left and top right to bottom right, so indices 0 and
  // 2 are opposite corners.
  const Vector3* c = circle_guide->targetCorners;
  EXPECT_EQ(c[0], (Vector3{0, 150, 0}));
  EXPECT_EQ(c[2], (Vector3{200, 250, 0}));
  // Left, bottom, top and right are enough to derive the whole hole. The width and height come
  // from the rectangle guide, still holding the values of the SetUIMask call above.
  ref.Add("hole", {c[0].x, c[0].y, c[1].y, c[3].x},
          {circle_guide->center.x, circle_guide->center.y, rect_guide->width, rect_guide->height,
           circle_mat->GetFloat("_Slider")});
  ref.Check();
  // The circle passes through the corners of the target: sqrt(100 * 100 + 50 * 50) = sqrt(12500),
  // about 111.8034.
  EXPECT_NEAR(circle_guide->r, 111.8034f, 1e-4f);
}

TEST_F(TutorialGuideTest, CameraCanvasConvertsThroughItsCamera) {
  auto* cam_go = GameObject::Create("Camera");
  cam_go->SetTag("MainCamera");
  // An off-origin camera keeps world coordinates and canvas units apart, so a skipped conversion
  // would show in the centre.
  cam_go->GetTransform()->SetPosition({3, -2, -10});
  auto* cam = cam_go->AddComponent<Engine::Camera>();
  canvas->SetRenderMode(Engine::Canvas::RenderMode::ScreenSpaceCamera);
  canvas->SetWorldCamera(cam);
  // The render mode has just changed, so the canvas is laid out now instead of on a later frame;
  // the corners are read in the next call.
  Engine::Canvas::ForceUpdateCanvases();
  panel->SetUIMask({100, 200}, {200, 100}, true);
  const Vector4 centre = CenterOf(*rect_mat);
  // Going through the camera's projection rounds, so these values get a tolerance where the
  // overlay test compares exactly.
  EXPECT_NEAR(centre.x, 100, 1e-2);
  EXPECT_NEAR(centre.y, 200, 1e-2);
  EXPECT_NEAR(rect_mat->GetFloat("_SliderX"), 100, 1e-2);
  EXPECT_NEAR(rect_mat->GetFloat("_SliderY"), 50, 1e-2);
  // The screen point of the hole's middle passes the mask; a corner of the screen does not.
  const Vector2 middle = Engine::RectTransformUtility::WorldToScreenPoint(
      cam, static_cast<RectTransform*>(panel_go->FindChild("ImageMask")->GetTransform())->Position());
  // False means that the mask does not count as hit at this point and the touch goes on to what
  // lies below; true means that the mask keeps it.
  EXPECT_FALSE(controller->IsRaycastLocationValid(middle, cam));
  EXPECT_TRUE(controller->IsRaycastLocationValid({5, 5}, cam));
}

TEST_F(TutorialGuideTest, WithoutATargetTheHoleCoversTheScreenAndTheMaskCatchesEverything) {
  // Recognisable values, w included, so that any write to the centre would be noticed.
  rect_mat->SetVector("_Center", {7, 8, 9, 5});
  controller->Guide(canvas, nullptr, GuideType::Rect, TranslateType::Slow, 0.2f);
  // Half extents of 2000 exceed the half screen of 540 x 960, so the hole spans the entire screen.
  EXPECT_EQ(rect_mat->GetFloat("_SliderX"), 2000);
  EXPECT_EQ(rect_mat->GetFloat("_SliderY"), 2000);
  Frame();
  EXPECT_EQ(CenterOf(*rect_mat), (Vector4{7, 8, 9, 5}));  // untouched, and no move started
  EXPECT_FALSE(rect_guide->isMoving);

  controller->Guide(canvas, nullptr, GuideType::Circle, 2, 0.5f, TranslateType::Direct, 0);
  // The radius for half extents of 2000 is sqrt(2000 * 2000 * 2) = sqrt(8e6), about 2828.4. A
  // scale of 2 starts it at twice that and shrinks it to the plain radius.
  EXPECT_EQ(circle_mat->GetFloat("_Slider"), 2 * std::sqrt(8e6f));
  // 40 frames of 1/60 s make about 0.67 s, past the 0.5 s of the scaling.
  Frames(40);
  EXPECT_EQ(circle_mat->GetFloat("_Slider"), std::sqrt(8e6f));

  // Although the visible hole spans the screen, both the usual hole position and a screen corner
  // stay blocked: without a target there is no area to let touches through.
  for (Vector2 p : {Vector2{640, 1160}, Vector2{5, 5}}) EXPECT_TRUE(controller->IsRaycastLocationValid(p, nullptr));
  pointer.Click({640, 1160});
  EXPECT_THAT(g_events, IsEmpty());  // the mask took it; nothing below heard it
}

// The circle's centre moves from the rectangle's earlier centre over 0.2 s, frame by frame.
TEST_F(TutorialGuideTest, SlowCentreFollowsTheReferenceFrameByFrame) {
  controller->Guide(canvas, nullptr, GuideType::Circle, TranslateType::Direct, 0);
  // The move starts from the centre stored in the material, so writing it here fixes the starting
  // point. The call without a target before it left the centre alone.
  circle_mat->SetVector("_Center", {-300, 40, 0, 0});
  panel->SetUIMask({100, 200}, {200, 100}, false);
  ASSERT_TRUE(circle_guide->isMoving);
  EXPECT_EQ(CenterOf(*circle_mat), (Vector4{-300, 40, 0, 0}));  // nothing moves before the frame

  Reference ref;
  Testing::FrameTable table("slow centre, 1/60 s frames", {"x", "y", "moving"});
  // 0.2 s is about 12 frames of 1/60 s; the remaining ones check that the centre rests once it has
  // arrived.
  for (int n = 1; n <= 15; ++n) {
    Frame();
    const Vector4 c = CenterOf(*circle_mat);
    table.Add({c.x, c.y, Flag(circle_guide->isMoving)});
    // The reference gets the step as the engine reports it, together with start, end, duration and
    // frame number, so both sides work from the same rounded value.
    ref.Add("move", {-300, 40, 100, 200, 0.2f, Engine::Time::DeltaTime(), float(n)},
            {c.x, c.y, Flag(circle_guide->isMoving)});
    EXPECT_EQ(c.w, 0);
  }
  ref.Check();
  // Compared exactly: the last step has to land on the target itself, not merely near it.
  EXPECT_EQ(CenterOf(*circle_mat), (Vector4{100, 200, 0, 0}));
  EXPECT_FALSE(circle_guide->isMoving);
}

// One scaling run: the size starts at scale times the full size and reaches the full size after
// time seconds. dt is the frame step before time_scale is applied, and frames is how many are run.
struct ScaleCase {
  const char* name;
  GuideType type;
  float scale, time, dt, time_scale;
  int frames;
};

TEST_F(TutorialGuideTest, ScalingTimelinesEndExactlyAtFullSize) {
  // Each run goes on past its end: 7 * 0.1 = 0.7 s for 0.5 s, 18 / 60 = 0.3 s for 0.25 s, and 20 /
  // 30 * 0.5 = 0.33 s for 0.3 s.
  const ScaleCase cases[] = {
      {"circle x2 over 0.5 s", GuideType::Circle, 2, 0.5f, 0.1f, 1, 7},
      {"rectangle x3 over 0.25 s", GuideType::Rect, 3, 0.25f, 1.0f / 60, 1, 18},
      {"circle x0.5 over 0.3 s at time scale 0.5", GuideType::Circle, 0.5f, 0.3f, 1.0f / 30, 0.5f, 20},
  };
  Reference ref;
  for (const ScaleCase& k : cases) {
    SCOPED_TRACE(k.name);
    Engine::Time::SetTimeScale(k.time_scale);
    const bool circle = k.type == GuideType::Circle;
    controller->Guide(canvas, target, k.type, k.scale, k.time, TranslateType::Direct, 0);
    auto& mat = circle ? *circle_mat : *rect_mat;
    // The two guide types share only a base class, so one branch is cast to it to give the
    // conditional a common type.
    const auto* guide = circle ? static_cast<Tarsk::GuiTutorialRectGuideBase*>(circle_guide) : rect_guide;
    const char* prop = circle ? "_Slider" : "_SliderX";
    const float full = circle ? circle_guide->r : rect_guide->width;
    Testing::FrameTable table(k.name, {prop, "scaling"});
    // Round 0 runs no frame and records the state that Guide itself leaves, which has to be the
    // scaled starting size already.
    for (int n = 0; n <= k.frames; ++n) {
      if (n > 0) Frame(k.dt);
      table.Add({mat.GetFloat(prop), Flag(guide->isScaling)});
      ref.Add("size", {full, k.scale, k.time, Engine::Time::DeltaTime(), float(n), Flag(circle)},
              {mat.GetFloat(prop), Flag(guide->isScaling)});
    }
    EXPECT_EQ(mat.GetFloat(prop), full);
    EXPECT_FALSE(guide->isScaling);
    // The rows follow only the X slider, so the height of the rectangle is checked separately at
    // its end value.
    if (!circle) {
      EXPECT_EQ(mat.GetFloat("_SliderY"), rect_guide->height);
    }
  }
  ref.Check();
}

// A time of 0 (or below, or NaN) used to give 0/0 on a paused frame: the end state comes at once.
TEST_F(TutorialGuideTest, NoTimeAppliesTheEndStateAtOnce) {
  // With a time scale of 0 the frame step is 0 and no timeline can advance, so the end values
  // below can only have come from the Guide calls.
  Engine::Time::SetTimeScale(0);
  // NaN compares false with everything, so it takes a different path through a range check than 0
  // or -1 does.
  for (float time : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(time);
    // Moves the circle's centre away again, so each duration has to bring it back by itself.
    circle_mat->SetVector("_Center", {-300, 40, 0, 0});
    controller->Guide(canvas, target, GuideType::Circle, 2, time, TranslateType::Slow, time);
    controller->Guide(canvas, target, GuideType::Rect, 3, time, TranslateType::Slow, time);
    Frames(2);
    EXPECT_EQ(CenterOf(*circle_mat), (Vector4{100, 200, 0, 0}));
    EXPECT_EQ(CenterOf(*rect_mat), (Vector4{100, 200, 0, 0}));
    EXPECT_EQ(circle_mat->GetFloat("_Slider"), circle_guide->r);
    EXPECT_EQ(rect_mat->GetFloat("_SliderX"), 100);
    EXPECT_EQ(rect_mat->GetFloat("_SliderY"), 50);
    EXPECT_FALSE(circle_guide->isMoving || circle_guide->isScaling || rect_guide->isMoving || rect_guide->isScaling);
  }
}

TEST_F(TutorialGuideTest, TouchesPassInsideTheHoleAndAreCaughtOutside) {
  panel->SetUIMask({100, 200}, {200, 100}, true);  // screen x 540..740, y 1110..1210
  pointer.Click({640, 1160});
  // Only the topmost object in the hole hears the click; Plain and Below lie under the same point
  // and stay silent.
  EXPECT_THAT(g_events, ElementsAre("TouchCube1.Down", "TouchCube1.Up", "TouchCube1.Click"));
  g_events.clear();
  // Below covers this point and would log the click, so an empty list shows that the mask took it.
  pointer.Click({100, 100});
  EXPECT_THAT(g_events, IsEmpty());
}

// Pressed on the mask, dragged into the hole and released there: the drag and the release inside
// the hole reach the "TouchCube" hit below (not "Plain"), each with its line.
TEST_F(TutorialGuideTest, PanelForwardsEventsInsideTheHoleToTouchCubes) {
  Engine::LogCapture log;
  panel->SetUIMask({100, 200}, {200, 100}, true);
  // The press lands on the mask, so the panel receives the rest of the gesture. With even steps
  // the third point is (505, 895), left of the hole's edge at 540, so only the fourth drag and the
  // release are forwarded.
  pointer.Drag({100, 100}, {640, 1160}, 4);
  EXPECT_THAT(g_events, ElementsAre("TouchCube1.Drag", "TouchCube1.Up"));
  EXPECT_THAT(log.Texts(Engine::LogType::Log), ElementsAre("is In Rect:640, 1160", "is In Rect:640, 1160"));

  // After the panel is destroyed, late events are ignored.
  g_events.clear();
  // Holds the component alive past the destruction of its object, since the raw pointer is still
  // called below.
  const auto keep = panel->shared_from_this();
  Engine::Destroy(panel_go);
  Frame();
  ASSERT_TRUE(panel->hasDestroy);
  PointerEventData data;
  // Inside the former hole and over TouchCube1, so the silence comes from the destroyed state and
  // not from a position that misses.
  data.position = {640, 1160};
  panel->OnPointerUp(data);
  panel->OnDrag(data);
  EXPECT_THAT(g_events, IsEmpty());
}

// Through a camera canvas: the drag released inside the hole reaches the world "TouchCube" box
// that the physics raycaster hits behind it, not the other box.
TEST_F(TutorialGuideTest, PanelForwardsToWorldTouchCubesThroughThePhysicsRaycaster) {
  auto* cam_go = GameObject::Create("Main Camera");
  cam_go->SetTag("MainCamera");
  auto* cam = cam_go->AddComponent<Engine::Camera>();
  cam_go->AddComponent<Engine::PhysicsRaycaster>();
  canvas->SetRenderMode(Engine::Canvas::RenderMode::ScreenSpaceCamera);
  canvas->SetWorldCamera(cam);
  Engine::Canvas::ForceUpdateCanvases();
  panel->SetUIMask({-300, -600}, {200, 100}, true);  // away from the UI images
  // The screen centre plus the canvas position: 540 - 300 = 240 and 960 - 600 = 360.
  const Vector2 inside{240, 360};                   // screen point of canvas (-300, -600)
  const Engine::Ray ray = cam->ScreenPointToRay(inside);
  // Both boxes sit on the ray through the hole point, the cube nearer, so a single raycast can
  // meet both and the name and distance decide which one hears the events.
  for (auto [name, distance] : {std::pair{"TouchCube2", 50.0f}, std::pair{"Wall", 60.0f}}) {
    auto* box = GameObject::Create(name);
    box->GetTransform()->SetPosition(ray.GetPoint(distance));
    box->AddComponent<Engine::BoxCollider>()->SetSize({4, 4, 4});
    box->AddComponent<TouchLog>();
  }
  Engine::LogCapture log;
  // A single step goes straight from the mask into the hole, giving exactly one drag and one
  // release to forward.
  pointer.Drag({100, 100}, inside, 1);
  EXPECT_THAT(g_events, ElementsAre("TouchCube2.Drag", "TouchCube2.Up"));
  EXPECT_THAT(log.Texts(Engine::LogType::Log), ElementsAre("is In Rect:240, 360", "is In Rect:240, 360"));
}

// The rect form before the first form used to find no canvas or controller.
TEST_F(TutorialGuideTest, RectFormFirstFindsCanvasAndController) {
  panel->SetUIMask(target, true);
  EXPECT_EQ(panel->canvas.Get(), canvas);
  EXPECT_EQ(controller->target.Get(), target);
  // The size is checked at once but the centre only after 15 frames, or 0.25 s, which leaves a
  // timed centre move room to finish.
  EXPECT_EQ(rect_mat->GetFloat("_SliderX"), 100);
  Frames(15);
  EXPECT_EQ(CenterOf(*rect_mat), (Vector4{100, 200, 0, 0}));
  panel->SetUIMask(target, false);
  EXPECT_EQ(controller->guideType, GuideType::Circle);
  // The circle's material has not been given a centre in this test, so switching shape starts a
  // move although the rectangle already sits on the target.
  EXPECT_TRUE(circle_guide->isMoving);
}

// Each failing row leaves out exactly one requirement, so its message can be tied to that piece.
// Either missing material gives the same text.
TEST_F(TutorialGuideTest, ControllerWakeFailures) {
  struct Case {
    bool image, rect_mat, circle_mat;
    const char* error;  // null: wakes
  } cases[] = {
      {false, true, true, "mask 初始化失败!"},
      {true, false, true, "材质未赋值!"},
      {true, true, false, "材质未赋值!"},
      {true, true, true, nullptr},
  };
  for (const Case& k : cases) {
    // A new capture for each row keeps the exceptions of earlier rows out of the comparison.
    Engine::LogCapture log;
    auto* go = GameObject::Create("Mask", canvas_go, kRect);
    go->SetActive(false);
    if (k.image) go->AddComponent<Engine::Image>();
    auto* rect = go->AddComponent<GuiTutorialRectGuide>();
    auto* c = go->AddComponent<GuiTutorialGuideController>();
    if (k.rect_mat) c->rectMat = rect_mat;
    if (k.circle_mat) c->circleMat = circle_mat;
    // The controller wakes here, after its fields are set. A failure shows up as a logged
    // exception, and the call still returns to the test.
    go->SetActive(true);
    if (k.error) {
      EXPECT_THAT(log.Texts(Engine::LogType::Exception), ElementsAre(k.error));
    } else {
      EXPECT_THAT(log.Texts(Engine::LogType::Exception), IsEmpty());
      EXPECT_EQ(c->rectGuide.Get(), rect);
      // A missing circle guide is accepted: the controller wakes without an error and the
      // reference stays null.
      EXPECT_EQ(c->circleGuide.Get(), nullptr);
    }
  }
}

}  // namespace
