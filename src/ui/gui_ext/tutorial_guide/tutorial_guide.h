#pragma once
// Tutorial spotlights: a full-screen mask image darkens everything but a rectangular or circular
// hole around a target rect, lets touches inside the hole reach what lies below and hands them on
// to objects whose names begin with "TouchCube".
//
// The hole lives in the mask image's material, in the canvas rect's local coordinates:
//   "_Center"  (x, y, z, 0) of the hole's centre;
//   "_Slider"  the circle's radius;  "_SliderX", "_SliderY"  the rectangle's half extents.
// The guides write these once per call and, while a centre move or a size animation runs, once
// per frame (scaled frame time). Without a target the hole covers the screen (corners +/-2000,
// sizes written from them, "_Center" untouched) and the mask catches every touch.
//
// A move or size animation of zero, negative or NaN time ends at once: the end values
// are written by the call itself, never a 0/0 on a later frame.
//
// Four behaviours share the mask object: GuiTutorialGuideController (materials, raycast filter),
// GuiTutorialRectGuide and GuiTutorialCircleGuide (the hole), GuiTutorialGuidePanel (the logic's
// entry point, forwarding pointer events). Failures are log lines, except that the controller
// fails when it wakes without its mask image ("mask 初始化失败!") or materials ("材质未赋值!").
// Main thread only.
#include <cstdint>
#include <memory>

#include "engine/camera.h"
#include "engine/event_system.h"
#include "engine/game_object.h"
#include "engine/material.h"
#include "engine/math_types.h"
#include "engine/ui_widgets.h"

namespace Tarsk {

enum class GuideType : std::int32_t { Rect = 0, Circle = 1 };
// Direct: the centre jumps. Slow: it moves from the material's current centre over the time.
enum class TranslateType : std::int32_t { Direct = 0, Slow = 1 };

class GuiTutorialRectGuideBase : public Engine::Behaviour {
 public:
  // The hole around target (null: the whole screen), its centre placed as translateType says.
  virtual void Guide(Engine::Canvas* canvas, Engine::RectTransform* target, TranslateType translateType, float time);
  // The same with moveTime for the centre, then the size animated from scale times the full size
  // to the full size over time. Nothing in the base.
  virtual void Guide(Engine::Canvas* canvas, Engine::RectTransform* target, float scale, float time,
                     TranslateType translateType, float moveTime);

  // "_Center" (x, y, z) of the material; (0, 0, 0) without one.
  Engine::Vector3 Center() const;
  // The world point through the canvas's world camera to a screen point, then into the canvas
  // rect's local coordinates; (0, 0) when the point's ray misses the canvas plane.
  static Engine::Vector2 WorldToScreenPoint(const Engine::Canvas& canvas, Engine::Vector3 world);

  std::shared_ptr<Engine::Material> material;
  Engine::Vector3 center{};
  Engine::Handle<Engine::RectTransform> target;
  // Canvas-local corners: bottom-left, top-left, top-right, bottom-right, z = 0.
  Engine::Vector3 targetCorners[4]{};
  float scaleTimer = 0, scaleTime = 0;
  bool isScaling = false;
  Engine::Vector3 startCenter{};
  float centerTimer = 0, centerTime = 0;
  bool isMoving = false;

 protected:
  GuiTutorialRectGuideBase() = default;
  GuiTutorialRectGuideBase(const GuiTutorialRectGuideBase&) = default;
  void Start() override {}
  void Update() override;
  // The guide's size at progress t of its size animation (1: the full size).
  virtual void WriteSize(float t) { (void)t; }
  // Starts the size animation; a time that is not positive writes the full size at once.
  void StartScaling(float time);
  void SetCenter(Engine::Vector3 c);
  // Half width and half height of the corners.
  Engine::Vector2 HalfExtents() const;
};

class GuiTutorialRectGuide : public GuiTutorialRectGuideBase {
 public:
  using GuiTutorialRectGuideBase::Guide;
  void Guide(Engine::Canvas* canvas, Engine::RectTransform* target, TranslateType translateType, float time) override;
  // The material keeps the full size until the next frame's update.
  void Guide(Engine::Canvas* canvas, Engine::RectTransform* target, float scale, float time,
             TranslateType translateType, float moveTime) override;

  float width = 0, height = 0;
  float scaleWidth = 0, scaleHeight = 0;

 protected:
  void WriteSize(float t) override;
};

class GuiTutorialCircleGuide : public GuiTutorialRectGuideBase {
 public:
  using GuiTutorialRectGuideBase::Guide;
  void Guide(Engine::Canvas* canvas, Engine::RectTransform* target, TranslateType translateType,
             float moveTime) override;
  // The scaled radius is written at once.
  void Guide(Engine::Canvas* canvas, Engine::RectTransform* target, float scale, float time,
             TranslateType translateType, float moveTime) override;

  float r = 0;
  float scaleR = 0;

 protected:
  void WriteSize(float t) override;
};

// Chooses the hole's material and guide, and filters the mask's raycasts: the mask catches a
// touch unless it lies inside the target's rectangle.
class GuiTutorialGuideController : public Engine::Behaviour, public Engine::ICanvasRaycastFilter {
 public:
  void Guide(Engine::Canvas* canvas, Engine::RectTransform* target, GuideType guideType, TranslateType translateType,
             float time);
  void Guide(Engine::Canvas* canvas, Engine::RectTransform* target, GuideType guideType, float scale, float time,
             TranslateType translateType, float moveTime);
  // The current guide's centre; (0, 0, 0) without one or without its material.
  Engine::Vector3 Center() const;
  // True (caught by the mask) without a target, else exactly outside the target's rectangle.
  bool IsRaycastLocationValid(Engine::Vector2 sp, Engine::Camera* eventCamera) override;

  Engine::Handle<GuiTutorialCircleGuide> circleGuide;
  Engine::Handle<GuiTutorialRectGuide> rectGuide;
  std::shared_ptr<Engine::Material> rectMat, circleMat;
  Engine::Handle<Engine::Image> mask;
  Engine::Handle<Engine::RectTransform> target;
  GuideType guideType = GuideType::Rect;

 protected:
  void Awake() override;

 private:
  // The guide of guideType after the material is on the mask; null for other types.
  GuiTutorialRectGuideBase* Prepare(Engine::RectTransform* target, GuideType guideType);
  GuiTutorialRectGuideBase* Current() const;
};

// The logic's entry point. Pointer events reaching the panel are handed on, inside the hole, to
// the hits whose names begin with "TouchCube" (one information line "is In Rect:x, y" each);
// after the panel is destroyed they are ignored.
class GuiTutorialGuidePanel : public Engine::Behaviour,
                              public Engine::IPointerClickHandler,
                              public Engine::IPointerUpHandler,
                              public Engine::IPointerDownHandler,
                              public Engine::IDragHandler {
 public:
  enum class EventHandler : std::int32_t {
    PointerClickHandler = 0,
    PointerUpHandler = 1,
    PointerDownHandler = 2,
    DragHandler = 3
  };

  // Sizes and places the child "ImageMask" and makes it the hole: a rectangle placed at once, or
  // a circle whose centre moves over 0.2 s.
  void SetUIMask(Engine::Vector2 pos, Engine::Vector2 size, bool isRectMask);
  // The hole around rect, its centre moving over 0.2 s. Finds the canvas and controller itself
  // when no earlier call did.
  void SetUIMask(Engine::RectTransform* rect, bool isRectMask);

  void OnPointerClick(Engine::PointerEventData& data) override { Forward(data, EventHandler::PointerClickHandler); }
  void OnPointerUp(Engine::PointerEventData& data) override { Forward(data, EventHandler::PointerUpHandler); }
  void OnPointerDown(Engine::PointerEventData& data) override { Forward(data, EventHandler::PointerDownHandler); }
  void OnDrag(Engine::PointerEventData& data) override { Forward(data, EventHandler::DragHandler); }

  Engine::Handle<GuiTutorialGuideController> guideController;
  Engine::Handle<Engine::Canvas> canvas;
  Engine::Handle<Engine::RectTransform> rect;
  bool hasDestroy = false;

 protected:
  void OnDestroy() override;

 private:
  void FindParts();
  void Forward(Engine::PointerEventData& data, EventHandler handler);
};

}  // namespace Tarsk
