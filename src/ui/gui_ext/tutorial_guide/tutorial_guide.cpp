/*
 * Turns a target rect into a hole in the mask's material and passes pointer events inside it on to
 * chosen objects. The panel calls the controller, which puts the shape's material on the mask and
 * then runs the matching guide; the guide projects the target's corners into canvas space and
 * writes centre and size. Animations only record their start and duration there, and Update
 * advances them each frame. The controller keeps the target as well, because its raycast filter
 * decides both what the mask catches and what the panel forwards.
 */
#include "ui/gui_ext/tutorial_guide/tutorial_guide.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/math/float_text.h"
#include "engine/log.h"
#include "engine/rect_transform_utility.h"
#include "engine/time.h"

namespace Tarsk {

using Engine::Canvas;
using Engine::RectTransform;
using Engine::Vector2;
using Engine::Vector3;

namespace {

// Corners at this distance give the rectangle half extents of 2000 and the circle a radius of
// about 2828.
constexpr float kScreenCorner = 2000;

Engine::EventKind KindOf(GuiTutorialGuidePanel::EventHandler h) {
  switch (h) {
    case GuiTutorialGuidePanel::EventHandler::PointerClickHandler: return Engine::EventKind::PointerClick;
    case GuiTutorialGuidePanel::EventHandler::PointerUpHandler: return Engine::EventKind::PointerUp;
    case GuiTutorialGuidePanel::EventHandler::PointerDownHandler: return Engine::EventKind::PointerDown;
    case GuiTutorialGuidePanel::EventHandler::DragHandler: break;
  }
  // Drag also serves as the result for values outside the enum, so every path returns a kind.
  return Engine::EventKind::Drag;
}

}  // namespace

// ---- guides ----

Vector2 GuiTutorialRectGuideBase::WorldToScreenPoint(const Canvas& canvas, Vector3 world) {
  // The same camera serves both conversions; mixing two would put the point in the wrong place on
  // the canvas.
  const Engine::Camera* cam = canvas.WorldCamera();
  const Vector2 screen = Engine::RectTransformUtility::WorldToScreenPoint(cam, world);
  Vector2 local{};
  if (const RectTransform* rt = canvas.GetRectTransform())
    Engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(*rt, screen, cam, local);
  return local;
}

Vector3 GuiTutorialRectGuideBase::Center() const {
  if (!material) return {};
  const Engine::Vector4 c = material->GetVector("_Center");
  return {c.x, c.y, c.z};
}

void GuiTutorialRectGuideBase::SetCenter(Vector3 c) {
  if (material) material->SetVector("_Center", {c.x, c.y, c.z, 0});
}

Vector2 GuiTutorialRectGuideBase::HalfExtents() const {
  // Corners 0 and 3 share the bottom edge, 0 and 1 the left one. With x running from -50 to 150
  // the half width is 100.
  return {(targetCorners[3].x - targetCorners[0].x) * 0.5f, (targetCorners[1].y - targetCorners[0].y) * 0.5f};
}

void GuiTutorialRectGuideBase::Guide(Canvas* canvas, RectTransform* target_rect, TranslateType translateType,
                                     float time) {
  const Engine::Image* image = GetComponent<Engine::Image>();
  // Fetched again on each call, since the controller swaps the image's material when the shape
  // changes.
  material = image ? image->GetMaterial() : nullptr;
  target = target_rect;
  if (!target_rect) {
    center = {};
    targetCorners[0] = {-kScreenCorner, -kScreenCorner, 0};
    targetCorners[1] = {-kScreenCorner, kScreenCorner, 0};
    targetCorners[2] = {kScreenCorner, kScreenCorner, 0};
    targetCorners[3] = {kScreenCorner, -kScreenCorner, 0};
    return;
  }
  if (!canvas) {
    Engine::Debug::LogError("GuiTutorialRectGuide: no canvas to place the hole in");
    return;
  }
  Vector3 world[4];
  target_rect->GetWorldCorners(world);
  for (int i = 0; i < 4; ++i) {
    const Vector2 p = WorldToScreenPoint(*canvas, world[i]);
    targetCorners[i] = {p.x, p.y, 0};
  }
  const Vector3* c = targetCorners;
  // Midpoint of the bottom edge, then of the left edge: x from -50 to 150 gives 50.
  center.x = c[0].x + (c[3].x - c[0].x) * 0.5f;
  center.y = c[0].y + (c[1].y - c[0].y) * 0.5f;
  if (translateType == TranslateType::Slow) {
    centerTimer = 0;
    if (time > 0) {
      // Starting from what the material shows now lets a call made during a move carry on from the
      // hole's present place without a jump.
      startCenter = Center();
      centerTime = time;
      isMoving = true;
      return;
    }
    isMoving = false;  // a move that takes no time (or NaN) ends where it goes
  }
  SetCenter(center);
}

void GuiTutorialRectGuideBase::Guide(Canvas*, RectTransform*, float, float, TranslateType, float) {}

// WriteSize reads the derived guide's full and scaled sizes, so both must be set before this is
// called.
void GuiTutorialRectGuideBase::StartScaling(float time) {
  scaleTimer = 0;
  if (time > 0) {
    scaleTime = time;
    isScaling = true;
  } else {
    isScaling = false;
    WriteSize(1);
  }
}

void GuiTutorialRectGuideBase::Update() {
  const float dt = Engine::Time::DeltaTime();
  if (isScaling) scaleTimer += dt / scaleTime;
  if (isMoving) {
    // The timer counts the fraction done, not seconds: with centerTime 0.2, a frame of 0.05 s adds
    // 0.25. The division relies on isMoving being set only together with a positive centerTime.
    centerTimer += dt / centerTime;
    const float t = std::clamp(centerTimer, 0.0f, 1.0f);
    SetCenter(startCenter + (center - startCenter) * t);
    // Tested after the write, so a frame that overshoots still places the hole at its end, with t
    // clamped to 1, before the move stops.
    if (centerTimer >= 1) {
      centerTimer = 0;
      isMoving = false;
    }
  }
  if (isScaling) {
    WriteSize(std::clamp(scaleTimer, 0.0f, 1.0f));
    if (scaleTimer >= 1) {
      scaleTimer = 0;
      isScaling = false;
    }
  }
}

void GuiTutorialRectGuide::Guide(Canvas* canvas, RectTransform* target_rect, TranslateType translateType,
                                 float time) {
  // The base call fills targetCorners, which HalfExtents reads, so it has to come first. Only the
  // centre can move slowly here; the size is written at once.
  GuiTutorialRectGuideBase::Guide(canvas, target_rect, translateType, time);
  const Vector2 h = HalfExtents();
  width = h.x;
  height = h.y;
  if (material) {
    material->SetFloat("_SliderX", width);
    material->SetFloat("_SliderY", height);
  }
}

void GuiTutorialRectGuide::Guide(Canvas* canvas, RectTransform* target_rect, float scale, float time,
                                 TranslateType translateType, float moveTime) {
  // Sets width and height, from which the starting size is derived, and gives moveTime to the
  // centre while time drives the size. With width 100 and scale 3 the hole shrinks from 300 to
  // 100.
  Guide(canvas, target_rect, translateType, moveTime);
  scaleWidth = width * scale;
  scaleHeight = height * scale;
  StartScaling(time);
}

void GuiTutorialRectGuide::WriteSize(float t) {
  if (!material) return;
  // Linear from the scaled to the full size: from 300 to 100, t = 0.25 gives 250.
  material->SetFloat("_SliderX", scaleWidth + t * (width - scaleWidth));
  material->SetFloat("_SliderY", scaleHeight + t * (height - scaleHeight));
}

void GuiTutorialCircleGuide::Guide(Canvas* canvas, RectTransform* target_rect, TranslateType translateType,
                                   float moveTime) {
  GuiTutorialRectGuideBase::Guide(canvas, target_rect, translateType, moveTime);
  const Vector2 h = HalfExtents();
  // Half the diagonal, so the circle passes through the target's corners: half extents 30 and 40
  // give a radius of 50.
  r = std::sqrt(h.x * h.x + h.y * h.y);
  if (material) material->SetFloat("_Slider", r);
}

void GuiTutorialCircleGuide::Guide(Canvas* canvas, RectTransform* target_rect, float scale, float time,
                                   TranslateType translateType, float moveTime) {
  Guide(canvas, target_rect, translateType, moveTime);
  scaleR = r * scale;
  if (material) material->SetFloat("_Slider", scaleR);
  // Must follow the write above: when time is not positive, this replaces the scaled radius with
  // the full one.
  StartScaling(time);
}

void GuiTutorialCircleGuide::WriteSize(float t) {
  // With r 50 and scaleR 100, t = 0.5 gives 75.
  if (material) material->SetFloat("_Slider", scaleR + t * (r - scaleR));
}

// ---- controller ----

void GuiTutorialGuideController::Awake() {
  // The mask and both materials are required on waking. A missing guide is tolerated here and
  // logged by Prepare once its shape is asked for.
  mask = GetComponent<Engine::Image>();
  if (!mask) throw std::runtime_error("mask 初始化失败!");
  if (!rectMat || !circleMat) throw std::runtime_error("材质未赋值!");
  circleGuide = GetComponent<GuiTutorialCircleGuide>();
  rectGuide = GetComponent<GuiTutorialRectGuide>();
}

GuiTutorialRectGuideBase* GuiTutorialGuideController::Prepare(RectTransform* target_rect, GuideType type) {
  // Stored before any lookup, so the raycast filter follows the new target even when no guide is
  // found.
  target = target_rect;
  guideType = type;
  GuiTutorialRectGuideBase* guide = nullptr;
  std::shared_ptr<Engine::Material> mat;
  switch (type) {
    case GuideType::Rect:
      mat = rectMat;
      guide = rectGuide.Get();
      break;
    case GuideType::Circle:
      mat = circleMat;
      guide = circleGuide.Get();
      break;
    default: return nullptr;
  }
  // Has to happen before the guide runs, because the guide takes its material from this image and
  // would otherwise write into the previous shape's.
  if (Engine::Image* image = mask.Get()) image->SetMaterial(std::move(mat));
  if (!guide) Engine::Debug::LogError("GuiTutorialGuideController: no guide of that type on the mask");
  return guide;
}

void GuiTutorialGuideController::Guide(Canvas* canvas, RectTransform* target_rect, GuideType type,
                                       TranslateType translateType, float time) {
  if (auto* guide = Prepare(target_rect, type)) guide->Guide(canvas, target_rect, translateType, time);
}

void GuiTutorialGuideController::Guide(Canvas* canvas, RectTransform* target_rect, GuideType type, float scale,
                                       float time, TranslateType translateType, float moveTime) {
  if (auto* guide = Prepare(target_rect, type))
    guide->Guide(canvas, target_rect, scale, time, translateType, moveTime);
}

GuiTutorialRectGuideBase* GuiTutorialGuideController::Current() const {
  switch (guideType) {
    case GuideType::Rect: return rectGuide.Get();
    case GuideType::Circle: return circleGuide.Get();
  }
  return nullptr;
}

Vector3 GuiTutorialGuideController::Center() const {
  const GuiTutorialRectGuideBase* guide = Current();
  return guide ? guide->Center() : Vector3{};
}

bool GuiTutorialGuideController::IsRaycastLocationValid(Vector2 sp, Engine::Camera* eventCamera) {
  const RectTransform* t = target.Get();
  // The handle also gives null once the target is destroyed, and the mask then catches every
  // touch.
  if (!t) return true;
  // The test uses the rectangle for both shapes, so with a circular hole, touches inside the
  // circle but outside the target are still caught.
  return !Engine::RectTransformUtility::RectangleContainsScreenPoint(*t, sp, eventCamera);
}

// ---- panel ----

void GuiTutorialGuidePanel::FindParts() {
  const Engine::GameObject* go = GetGameObject();
  if (!go) return;
  canvas = go->GetComponentInParent<Canvas>();
  guideController = go->GetComponent<GuiTutorialGuideController>();
  const Engine::GameObject* child = go->FindChild("ImageMask");
  rect = child ? dynamic_cast<RectTransform*>(child->GetTransform()) : nullptr;
}

void GuiTutorialGuidePanel::SetUIMask(Vector2 pos, Vector2 size, bool isRectMask) {
  // Lets Forward work again if an earlier OnDestroy had set the flag.
  hasDestroy = false;
  FindParts();
  RectTransform* hole = rect.Get();
  if (!hole) {
    Engine::Debug::LogError("GuiTutorialGuidePanel: no child ImageMask with a rect transform");
    return;
  }
  // Size and position come before Guide, which reads the rect's world corners to place the hole.
  hole->SetSizeDelta(size);
  hole->SetAnchoredPosition(pos);
  GuiTutorialGuideController* controller = guideController.Get();
  if (!controller) {
    Engine::Debug::LogError("GuiTutorialGuidePanel: no GuiTutorialGuideController on the panel");
    return;
  }
  if (isRectMask)
    controller->Guide(canvas.Get(), hole, GuideType::Rect, TranslateType::Direct, 1);
  else
    controller->Guide(canvas.Get(), hole, GuideType::Circle, TranslateType::Slow, 0.2f);
}

void GuiTutorialGuidePanel::SetUIMask(RectTransform* target_rect, bool isRectMask) {
  hasDestroy = false;
  // Handles that still resolve are reused, and only missing ones are looked up. ImageMask is not
  // touched, as the hole follows the caller's rect; a null rect opens the whole screen.
  if (!canvas || !guideController) {
    const Engine::GameObject* go = GetGameObject();
    if (go && !canvas) canvas = go->GetComponentInParent<Canvas>();
    if (go && !guideController) guideController = go->GetComponent<GuiTutorialGuideController>();
  }
  GuiTutorialGuideController* controller = guideController.Get();
  if (!controller) {
    Engine::Debug::LogError("GuiTutorialGuidePanel: no GuiTutorialGuideController on the panel");
    return;
  }
  controller->Guide(canvas.Get(), target_rect, isRectMask ? GuideType::Rect : GuideType::Circle,
                    TranslateType::Slow, 0.2f);
}

void GuiTutorialGuidePanel::OnDestroy() {
  canvas.Reset();
  rect.Reset();
  guideController.Reset();
  hasDestroy = true;
}

void GuiTutorialGuidePanel::Forward(Engine::PointerEventData& data, EventHandler handler) {
  if (hasDestroy) return;
  const auto self = shared_from_this();  // a handler below may destroy the panel
  if (!guideController) guideController = GetComponent<GuiTutorialGuideController>();
  GuiTutorialGuideController* controller = guideController.Get();
  if (!controller) return;
  const Vector2 pointer = Engine::Input::MousePosition();
  // True means the mask catches the point, so only pointers inside the target's rectangle get
  // further.
  if (controller->IsRaycastLocationValid(pointer, Engine::Camera::Main())) return;
  const Engine::EventSystem* events = Engine::EventSystem::Current();
  if (!events) return;
  std::vector<Engine::RaycastResult> hits;
  events->RaycastAll(data, hits);
  const Engine::EventKind kind = KindOf(handler);
  for (const Engine::RaycastResult& hit : hits) {
    // Checked on every pass, because the handler run for the previous hit may have destroyed the
    // panel; self keeps the member readable.
    if (hasDestroy) return;
    // Resolved only now, since an earlier handler may have destroyed this object after the
    // raycast.
    Engine::GameObject* go = hit.gameObject.Get();
    if (!go || !go->Name().starts_with("TouchCube")) continue;
    Engine::Debug::Log("is In Rect:" + FloatText::Of(pointer.x) + ", " + FloatText::Of(pointer.y));
    Engine::ExecuteEvents::Execute(go, data, kind);
  }
}

}  // namespace Tarsk
