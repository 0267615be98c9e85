// Rect placement, cameras, canvas render modes and the screen/rect conversions.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>

#include "engine/camera.h"
#include "engine/frame_loop.h"
#include "engine/rect_transform_utility.h"
#include "engine/screen.h"
#include "engine/ui_widgets.h"
#include "testing/engine_fixture.h"

namespace {

using Engine::Camera;
using Engine::Canvas;
using Engine::GameObject;
using Engine::RectTransform;
using Engine::RectTransformUtility;
using Engine::Vector2;
using Engine::Vector3;

constexpr auto kRect = GameObject::TransformKind::Rect;

void Near(Vector3 a, Vector3 b, float tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// The cast is unchecked, so pass only objects created with kRect; a plain transform here would be
// undefined behaviour.
RectTransform* Rt(GameObject* go) { return static_cast<RectTransform*>(go->GetTransform()); }

class UiSpaceTest : public Testing::EngineFixture {};

TEST_F(UiSpaceTest, RectsArePlacedFromAnchorsPivotAndAnchoredPosition) {
  auto* root = GameObject::Create("Root", nullptr, kRect);
  Rt(root)->SetSizeDelta({400, 300});  // rect (-200, -150) .. (200, 150)
  struct Case {
    Vector2 amin, amax, pivot, pos, size;
    Vector3 local;
    Vector3 bl, tr;  // world corners (root at the origin)
  };
  // In the first row both anchors meet at the root's centre, so local equals pos, and half of 100
  // x 50 either side gives (-40, -5) to (60, 45). In the third the anchors span the root and size
  // is added to the span: 400 - 20 by 300 - 20. In the fourth the anchor (200, 150) plus pos gives
  // (195, 145), which pivot (1, 1) makes the top right corner.
  const Case cases[] = {
      {{.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {10, 20}, {100, 50}, {10, 20, 0}, {-40, -5, 0}, {60, 45, 0}},
      {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, 50}, {-200, -150, 0}, {-200, -150, 0}, {-100, -100, 0}},
      {{0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-20, -20}, {0, 0, 0}, {-190, -140, 0}, {190, 140, 0}},
      {{1, 1}, {1, 1}, {1, 1}, {-5, -5}, {10, 10}, {195, 145, 0}, {185, 135, 0}, {195, 145, 0}},
      {{0, 1}, {1, 1}, {.5f, 1}, {0, 0}, {0, 40}, {0, 150, 0}, {-200, 110, 0}, {200, 150, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Engine::ToString(c.local));
    auto* go = GameObject::Create("C", root, kRect);
    RectTransform* rt = Rt(go);
    rt->SetAnchorMin(c.amin);
    rt->SetAnchorMax(c.amax);
    rt->SetPivot(c.pivot);
    rt->SetSizeDelta(c.size);
    rt->SetAnchoredPosition(c.pos);
    Near(rt->LocalPosition(), c.local, 1e-4f);
    Vector3 corners[4];
    // Corners run clockwise from the bottom left: bottom left, top left, top right, bottom right.
    rt->GetWorldCorners(corners);
    Near(corners[0], c.bl, 1e-4f);
    Near(corners[1], {c.bl.x, c.tr.y, 0}, 1e-4f);
    Near(corners[2], c.tr, 1e-4f);
    Near(corners[3], {c.tr.x, c.bl.y, 0}, 1e-4f);
  }
  // A stretched child follows its parent's size; its anchored position stays.
  auto* fill = GameObject::Create("Fill", root, kRect);
  Rt(fill)->SetAnchorMin({0, 0});
  Rt(fill)->SetAnchorMax({1, 1});
  Rt(fill)->SetSizeDelta({0, 0});
  auto* corner = GameObject::Create("Corner", fill, kRect);
  Rt(corner)->SetAnchorMin({1, 0});
  Rt(corner)->SetAnchorMax({1, 0});
  // The new size must reach two levels down: fill becomes 800 x 600, and corner, anchored to
  // fill's bottom right, moves to (400, -300).
  Rt(root)->SetSizeDelta({800, 600});
  EXPECT_EQ(Rt(fill)->GetRect(), (Engine::Rect{-400, -300, 800, 600}));
  Near(Rt(corner)->LocalPosition(), {400, -300, 0}, 0);
  EXPECT_EQ(Rt(corner)->AnchoredPosition(), (Vector2{0, 0}));
  // Setting the local position sets the anchored position to match.
  Rt(corner)->SetLocalPosition({390, -290, 5});
  EXPECT_EQ(Rt(corner)->AnchoredPosition(), (Vector2{-10, 10}));
  // Size along one axis with the anchors kept.
  Rt(fill)->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 100);
  EXPECT_EQ(Rt(fill)->SizeDelta(), (Vector2{-700, 0}));
  EXPECT_EQ(Rt(fill)->GetRect().width, 100);
  // The parent's rotation turns the corners.
  Rt(root)->SetLocalEulerAngles({0, 0, 90});
  Vector3 c4[4];
  Rt(fill)->GetWorldCorners(c4);
  Near(c4[0], {300, -50, 0}, 1e-3f);
  // A forced update re-places the subtree and is counted.
  auto before = RectTransform::ForcedRectUpdates();
  Rt(root)->ForceUpdateRectTransforms();
  EXPECT_EQ(RectTransform::ForcedRectUpdates(), before + 1);
}

TEST_F(UiSpaceTest, CamerasProjectLikeAnEigenViewProjection) {
  Engine::Screen::SetSize(1000, 500);
  auto* go = GameObject::Create("Cam");
  go->SetTag("MainCamera");
  auto* cam = go->AddComponent<Camera>();
  EXPECT_EQ(Camera::Main(), cam);
  EXPECT_EQ(cam->PixelRect(), (Engine::Rect{0, 0, 1000, 500}));

  struct Case {
    bool ortho;
    Vector3 cam_pos, cam_euler, world, screen;
  };
  // The screen's aspect is 2. The orthographic rows rely on a default half height of 5, so a half
  // width of 10: x -5 maps to (-5 / 10 * 0.5 + 0.5) * 1000 = 250. The perspective rows rely on a
  // default field of view of 60 degrees, whose half height at depth 10 is 10 * tan(30) = 10 /
  // sqrt(3). The expected z is the depth along the camera's forward axis, not world z.
  const Case cases[] = {
      {true, {0, 0, -10}, {}, {0, 0, 0}, {500, 250, 10}},
      {true, {0, 0, -10}, {}, {10, 5, 0}, {1000, 500, 10}},
      {true, {0, 0, -10}, {}, {-5, 0, 3}, {250, 250, 13}},
      {false, {0, 0, -10}, {}, {20 / std::sqrt(3.0f), 10 / std::sqrt(3.0f), 0}, {1000, 500, 10}},
      {false, {0, 0, 0}, {0, 90, 0}, {10, 0, 0}, {500, 250, 10}},  // looking along +x
      {false, {1, 2, 3}, {30, 0, 0}, {1, 2 - 5, 3 + 5 * std::sqrt(3.0f)}, {500, 250, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Engine::ToString(c.world));
    cam->SetOrthographic(c.ortho);
    go->GetTransform()->SetPosition(c.cam_pos);
    go->GetTransform()->SetLocalEulerAngles(c.cam_euler);
    Vector3 s = cam->WorldToScreenPoint(c.world);
    Near(s, c.screen, 2e-3f);
    // The depth kept in s.z is what lets a screen point be turned back into a single world point.
    Near(cam->ScreenToWorldPoint(s), c.world, 2e-3f);
    Engine::Ray ray = cam->ScreenPointToRay(Vector2{s.x, s.y});
    Vector3 to = c.world - ray.origin;
    Near(Vector3::Cross(ray.direction, to), {}, 2e-3f);  // the ray passes through the point
  }

  // Random points against an Eigen view-projection (OpenGL convention, z flipped for +z forward).
  cam->SetOrthographic(false);
  cam->SetFieldOfView(50);
  go->GetTransform()->SetPosition({3, -2, 7});
  go->GetTransform()->SetLocalEulerAngles({10, 200, 5});
  Eigen::Affine3f cam_world = Eigen::Affine3f::Identity();
  cam_world.translate(Eigen::Vector3f(3, -2, 7));
  Engine::Quaternion q = go->GetTransform()->Rotation();
  cam_world.rotate(Eigen::Quaternionf(q.w, q.x, q.y, q.z));
  Eigen::Matrix4f view = cam_world.inverse().matrix();
  // 25 degrees is half the field of view, so f is the reciprocal of the view's half height at
  // depth 1; the aspect is 1000 / 500.
  float f = 1.0f / std::tan(25.0f * 3.14159265f / 180.0f), aspect = 2.0f;
  Eigen::Matrix4f proj = Eigen::Matrix4f::Zero();
  proj(0, 0) = f / aspect;
  proj(1, 1) = f;
  proj(3, 2) = 1;  // w = z (forward depth)
  // Only x, y and w are compared below, so this row need not model near and far planes.
  proj(2, 2) = 1;
  for (int i = 0; i < 50; ++i) {
    Eigen::Vector3f p = Eigen::Vector3f::Random() * 20;
    Eigen::Vector4f clip = proj * view * p.homogeneous();
    // Points behind the camera or nearer than 1 unit are skipped, since dividing by a small w can
    // magnify float error past the pixel tolerance.
    if (clip.w() < 1) continue;
    Vector3 s = cam->WorldToScreenPoint({p.x(), p.y(), p.z()});
    EXPECT_NEAR(s.x, (clip.x() / clip.w() * 0.5f + 0.5f) * 1000, 0.05f);
    EXPECT_NEAR(s.y, (clip.y() / clip.w() * 0.5f + 0.5f) * 500, 0.05f);
    EXPECT_NEAR(s.z, clip.w(), 1e-3f);
  }
  // A point in the camera's own plane still projects to finite values.
  Vector3 edge = cam->WorldToScreenPoint(go->GetTransform()->Position() + go->GetTransform()->Right());
  EXPECT_TRUE(edge.IsFinite());

  go->SetActive(false);
  EXPECT_EQ(Camera::Main(), nullptr);
}

TEST_F(UiSpaceTest, CanvasModesPlaceTheCanvasAndConversionsFollowThem) {
  Engine::Screen::SetSize(1080, 1920);
  auto* cgo = GameObject::Create("Canvas", nullptr, kRect);
  auto* canvas = cgo->AddComponent<Canvas>();
  auto* panel = GameObject::Create("Panel", cgo, kRect);
  Rt(panel)->SetAnchorMin({0, 0});
  Rt(panel)->SetAnchorMax({1, 1});
  Rt(panel)->SetSizeDelta({0, 0});
  auto* button = GameObject::Create("Button", panel, kRect);
  Rt(button)->SetSizeDelta({200, 100});
  // The centre lands on (540 + 100, 960 - 300) = (640, 660), so the button covers x 540 to 740 and
  // y 610 to 710 in overlay pixels.
  Rt(button)->SetAnchoredPosition({100, -300});

  // Overlay: the canvas is the screen.
  EXPECT_EQ(Rt(cgo)->GetRect(), (Engine::Rect{-540, -960, 1080, 1920}));
  Vector3 c[4];
  Rt(panel)->GetWorldCorners(c);
  Near(c[0], {0, 0, 0}, 0);
  Near(c[2], {1080, 1920, 0}, 0);
  EXPECT_EQ(canvas->EventCamera(), nullptr);
  struct Hit {
    Vector2 screen;
    bool inside;
  };
  // The left and bottom edges count as inside and the right edge does not: x 540 hits, while 539
  // and 740 miss.
  for (Hit h : {Hit{{540 + 100, 960 - 300}, true}, Hit{{540, 610}, true}, Hit{{539, 610}, false},
                Hit{{740, 660}, false}, Hit{{739.9f, 709.9f}, true}}) {
    SCOPED_TRACE(Engine::ToString(h.screen));
    EXPECT_EQ(RectTransformUtility::RectangleContainsScreenPoint(*Rt(button), h.screen, nullptr), h.inside);
  }
  Vector2 local;
  // Local space starts at the canvas's pivot, its centre (540, 960), so (550, 980) becomes (10,
  // 20).
  ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(*Rt(cgo), {550, 980}, nullptr, local));
  EXPECT_EQ(local, (Vector2{10, 20}));
  EXPECT_EQ(RectTransformUtility::WorldToScreenPoint(nullptr, {5, 6, 7}), (Vector2{5, 6}));

  // A new screen size reaches the canvas on the next forced update (or LateUpdate).
  Engine::Screen::SetSize(720, 1280);
  auto forced = Canvas::ForcedUpdates();
  Canvas::ForceUpdateCanvases();
  EXPECT_EQ(Canvas::ForcedUpdates(), forced + 1);
  EXPECT_EQ(Rt(cgo)->GetRect(), (Engine::Rect{-360, -640, 720, 1280}));
  Engine::Screen::SetSize(1080, 1920);
  Frame();
  EXPECT_EQ(Rt(cgo)->GetRect().width, 1080);

  // Camera mode: the canvas fills the camera's view at the plane distance.
  auto* camgo = GameObject::Create("Cam");
  auto* cam = camgo->AddComponent<Camera>();
  camgo->GetTransform()->SetPosition({5, 1, -20});
  camgo->GetTransform()->SetLocalEulerAngles({0, 30, 0});
  // On the second pass SetOrthographic alone would leave the canvas scaled for perspective;
  // SetWorldCamera and SetRenderMode refresh it even when given the value they already hold.
  for (bool ortho : {false, true}) {
    SCOPED_TRACE(ortho);
    cam->SetOrthographic(ortho);
    canvas->SetWorldCamera(cam);
    canvas->SetRenderMode(Canvas::RenderMode::ScreenSpaceCamera);
    EXPECT_EQ(canvas->EventCamera(), cam);
    Rt(panel)->GetWorldCorners(c);
    const Vector2 want[] = {{0, 0}, {0, 1920}, {1080, 1920}, {1080, 0}};
    for (int i = 0; i < 4; ++i) {
      Vector2 s = RectTransformUtility::WorldToScreenPoint(cam, c[i]);
      EXPECT_NEAR(s.x, want[i].x, 0.05f);
      EXPECT_NEAR(s.y, want[i].y, 0.05f);
    }
    EXPECT_NEAR(cam->WorldToScreenPoint(c[0]).z, 100, 1e-3f);
    // The pixels that hit and miss in overlay mode must do the same here, because the canvas
    // exactly fills the camera's view.
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(*Rt(button), {640, 660}, cam));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(*Rt(button), {539, 610}, cam));
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(*Rt(cgo), {550, 980}, cam, local));
    EXPECT_NEAR(local.x, 10, 0.01f);
    EXPECT_NEAR(local.y, 20, 0.01f);
  }
  // World mode: the canvas stays where it was put.
  canvas->SetRenderMode(Canvas::RenderMode::WorldSpace);
  // In a screen-space mode the update below would put the size back to 1080 x 1920.
  Rt(cgo)->SetSizeDelta({10, 10});
  Canvas::ForceUpdateCanvases();
  EXPECT_EQ(Rt(cgo)->SizeDelta(), (Vector2{10, 10}));
  // A nested canvas takes its root's mode and camera.
  auto* inner = panel->AddComponent<Canvas>();
  EXPECT_FALSE(inner->IsRootCanvas());
  EXPECT_EQ(inner->RootCanvas(), canvas);
  EXPECT_EQ(inner->GetRenderMode(), Canvas::RenderMode::WorldSpace);
  EXPECT_EQ(inner->EventCamera(), cam);
}

}  // namespace
