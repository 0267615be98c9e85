#pragma once
// Pointer events of the UI: raycasters find what lies under a screen point, handlers on the hit
// objects receive down, up, click and drag events.
//
// - Handlers are components that implement one or more of the handler interfaces below; every
//   live, active and enabled handler component of the target object is called, in component order.
// - Execute sends an event to one object; ExecuteHierarchy bubbles it to the nearest object at or
//   above the target that has a handler of that kind.
// - Raycasters register while active and enabled. RaycastAll asks every registered raycaster and
//   orders the hits: UI hits first, topmost first (overlay canvases before camera and world ones,
//   then higher sorting order, then the raycaster enabled first, then later in the hierarchy
//   (drawn on top), then nearer); then world hits (physics raycasters), nearest first, equal
//   distances in the order the raycasters were enabled.
// - Routing during destruction: an object (or component) destroyed, or marked by Destroy() during
//   the frame, receives no further events; raycasters and handlers that go away while an event is
//   dispatched are skipped, never touched. Main thread only.
#include <cstdint>
#include <vector>

#include "engine/camera.h"
#include "engine/game_object.h"
#include "engine/input.h"
#include "engine/math_types.h"
#include "engine/ui_widgets.h"

namespace Engine {

class BaseRaycaster;

struct RaycastResult {
  Handle<GameObject> gameObject;
  BaseRaycaster* module = nullptr;  // valid while the raycaster lives
  float distance = 0;               // along the ray, world units
  int depth = 0;                    // position in its canvas's drawing order (later is on top)
  int sortingOrder = 0;
  bool overlay = false;
  bool world = false;  // a collider hit by a physics raycaster
  Vector2 screenPosition{};
  Vector3 worldPosition{};
  bool IsValid() const { return static_cast<bool>(gameObject); }
};

class PointerEventData {
 public:
  Vector2 position{};
  Vector2 pressPosition{};
  Vector2 delta{};
  int button = 0;  // 0 left (touch), 1 right, 2 middle
  int clickCount = 0;
  bool eligibleForClick = false;
  bool dragging = false;
  Handle<GameObject> pointerPress;     // what received the press (or would receive the click)
  Handle<GameObject> rawPointerPress;  // what was hit by the press
  Handle<GameObject> pointerDrag;
  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;

  void Use() { used_ = true; }
  bool Used() const { return used_; }
  void Reset() { used_ = false; }

 private:
  bool used_ = false;
};

struct IEventSystemHandler {
  virtual ~IEventSystemHandler() = default;
};
struct IPointerDownHandler : virtual IEventSystemHandler {
  virtual void OnPointerDown(PointerEventData& data) = 0;
};
struct IPointerUpHandler : virtual IEventSystemHandler {
  virtual void OnPointerUp(PointerEventData& data) = 0;
};
struct IPointerClickHandler : virtual IEventSystemHandler {
  virtual void OnPointerClick(PointerEventData& data) = 0;
};
struct IBeginDragHandler : virtual IEventSystemHandler {
  virtual void OnBeginDrag(PointerEventData& data) = 0;
};
struct IDragHandler : virtual IEventSystemHandler {
  virtual void OnDrag(PointerEventData& data) = 0;
};
struct IEndDragHandler : virtual IEventSystemHandler {
  virtual void OnEndDrag(PointerEventData& data) = 0;
};

// A component on a graphic's object (or above it, up to its canvas) that decides whether a screen
// point that lies in the graphic's rect counts as a hit.
struct ICanvasRaycastFilter {
  virtual ~ICanvasRaycastFilter() = default;
  virtual bool IsRaycastLocationValid(Vector2 screen_point, Camera* event_camera) = 0;
};

enum class EventKind { PointerDown, PointerUp, PointerClick, BeginDrag, Drag, EndDrag };

class ExecuteEvents {
 public:
  // Calls the handlers of that kind on target; true when there was at least one.
  static bool Execute(GameObject* target, PointerEventData& data, EventKind kind);
  // The nearest object at or above target with a live handler of that kind; null when none.
  static GameObject* GetEventHandler(GameObject* target, EventKind kind);
  static bool CanHandle(const GameObject* target, EventKind kind);
  // Sends to GetEventHandler(target); returns that object (null when none).
  static GameObject* ExecuteHierarchy(GameObject* target, PointerEventData& data, EventKind kind);
};

class BaseRaycaster : public Behaviour {
 public:
  virtual void Raycast(const PointerEventData& data, std::vector<RaycastResult>& results) = 0;
  virtual Camera* EventCamera() const = 0;
  // Every active and enabled raycaster, in the order enabled.
  static std::vector<BaseRaycaster*> All();

 protected:
  BaseRaycaster() = default;
  BaseRaycaster(const BaseRaycaster& other) : Behaviour(other) {}
  void OnEnable() override;
  void OnDisable() override;
};

// Hits the raycast-target graphics whose nearest canvas is this object's canvas: the screen point
// must fall inside the graphic's rect (seen through the canvas's event camera, or directly for the
// overlay), and every raycast filter and canvas group from the graphic up to the canvas must let
// it through (a group with BlocksRaycasts false hides its subtree).
class GraphicRaycaster : public BaseRaycaster {
 public:
  void Raycast(const PointerEventData& data, std::vector<RaycastResult>& results) override;
  Camera* EventCamera() const override;
  bool IgnoreReversedGraphics() const { return ignore_reversed_; }
  void SetIgnoreReversedGraphics(bool v) { ignore_reversed_ = v; }

 private:
  void Rebuild(Canvas* canvas);
  bool PassesFilters(const Graphic& g, Vector2 screen, Camera* cam) const;
  bool HasFilters(const Graphic& g) const;
  struct Target {
    Handle<Graphic> handle;
    Graphic* graphic;  // valid while the versions below are current
    RectTransform* rect;
    // Whether a filter or canvas group lies between the graphic and the canvas: 0 not looked
    // at yet, 1 none, 2 some (kept while the hierarchy version is current).
    signed char filters;
  };
  // World geometry beside each target, valid while nothing moved (epoch_): plane, inverse
  // matrix, local rect. Apart from the targets, so the test of every target reads one array.
  struct Geometry {
    Vector3 normal, position;
    float inv[9];
    Rect rect_local;
    bool placed;  // the graphic has a rect transform
    bool invertible;
  };
  void RefreshGeometry();
  std::uint64_t epoch_ = 0;
  std::vector<Target> graphics_;  // drawing order
  std::vector<Geometry> geometry_;
  std::uint64_t hierarchy_version_ = 0, registry_version_ = 0;
  bool ignore_reversed_ = true;
};

// Hits the colliders seen through the camera on its own object: the ray through the pointer from
// the near plane up to the far plane, on the layers of the event mask (all by default), every
// collider it enters (distance from the near plane, worldPosition the hit point). Without a
// camera, or for a point that gives no finite ray, it hits nothing.
class PhysicsRaycaster : public BaseRaycaster {
 public:
  void Raycast(const PointerEventData& data, std::vector<RaycastResult>& results) override;
  Camera* EventCamera() const override;
  int EventMask() const { return event_mask_; }
  void SetEventMask(int mask) { event_mask_ = mask; }

 private:
  int event_mask_ = -1;
};

class EventSystem : public Behaviour {
 public:
  // The most recently enabled live event system; null when none.
  static EventSystem* Current();
  // Raycasts against every registered raycaster and orders the hits topmost first.
  void RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results) const;
  // The drag starts once the pointer moved this many pixels from the press.
  int PixelDragThreshold() const { return drag_threshold_; }
  void SetPixelDragThreshold(int px) { drag_threshold_ = px; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  int drag_threshold_ = 10;
};

// Drives one pointer through the current event system, as the input module does each frame:
// Press sends down (bubbled) and arms click and drag; Move drags once past the threshold (a drag
// is no click; a pressed object that is not the dragged one gets its up then); Release sends up
// to the pressed object, click when released over the same click handler, and end drag.
// Events to objects destroyed meanwhile are dropped (see above). It keeps Input in step: the mouse
// position follows the pointer, the button is held and one touch is down from Press to Release.
class PointerDriver {
 public:
  void Press(Vector2 screen);
  void Move(Vector2 screen);
  void Release(Vector2 screen);
  // Press and release at one point.
  void Click(Vector2 screen);
  // Press at from, Move through `steps` evenly spaced points to to, Release at to.
  void Drag(Vector2 from, Vector2 to, int steps = 4);
  const PointerEventData& Data() const { return data_; }
  bool Pressed() const { return pressed_; }

 private:
  RaycastResult Hit(Vector2 screen);
  PointerEventData data_;
  bool pressed_ = false;
};

}  // namespace Engine
