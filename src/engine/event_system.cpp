/*
 * Turns pointer positions into handler calls on scene objects. PointerDriver asks the current
 * EventSystem what lies under a point, the system gathers and sorts the hits of the registered
 * raycasters, and ExecuteEvents passes the event to components of the front hit or of an object
 * above it. Handlers and raycast filters are user code that may destroy, disable or move things
 * midway, so objects are kept as handles across such calls and looked up again afterwards. The
 * raycaster and event system lists are shared statics, kept in the order of enabling.
 */
#include "engine/event_system.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/physics.h"
#include "engine/rect_transform_utility.h"

namespace Engine {

// ---- handlers ----

namespace {

// The handler interfaces do not derive from Component, so dynamic_cast finds them on the concrete
// object. The comma expression calls the void handler and then yields true; false means c lacks
// the interface for this kind.
bool Call(Component* c, PointerEventData& data, EventKind kind) {
  switch (kind) {
    case EventKind::PointerDown:
      if (auto* h = dynamic_cast<IPointerDownHandler*>(c)) return h->OnPointerDown(data), true;
      break;
    case EventKind::PointerUp:
      if (auto* h = dynamic_cast<IPointerUpHandler*>(c)) return h->OnPointerUp(data), true;
      break;
    case EventKind::PointerClick:
      if (auto* h = dynamic_cast<IPointerClickHandler*>(c)) return h->OnPointerClick(data), true;
      break;
    case EventKind::BeginDrag:
      if (auto* h = dynamic_cast<IBeginDragHandler*>(c)) return h->OnBeginDrag(data), true;
      break;
    case EventKind::Drag:
      if (auto* h = dynamic_cast<IDragHandler*>(c)) return h->OnDrag(data), true;
      break;
    case EventKind::EndDrag:
      if (auto* h = dynamic_cast<IEndDragHandler*>(c)) return h->OnEndDrag(data), true;
      break;
  }
  return false;
}

// Must pair the same kinds and interfaces as Call, since Execute picks its handlers here and calls
// them there.
bool Handles(const Component* c, EventKind kind) {
  switch (kind) {
    case EventKind::PointerDown: return dynamic_cast<const IPointerDownHandler*>(c) != nullptr;
    case EventKind::PointerUp: return dynamic_cast<const IPointerUpHandler*>(c) != nullptr;
    case EventKind::PointerClick: return dynamic_cast<const IPointerClickHandler*>(c) != nullptr;
    case EventKind::BeginDrag: return dynamic_cast<const IBeginDragHandler*>(c) != nullptr;
    case EventKind::Drag: return dynamic_cast<const IDragHandler*>(c) != nullptr;
    case EventKind::EndDrag: return dynamic_cast<const IEndDragHandler*>(c) != nullptr;
  }
  return false;
}

// A handler component that may receive events now.
bool Receives(const Component* c) {
  // A component that is not a Behaviour has no enabled flag of its own, so its object's active
  // state decides.
  if (!IsLive(c)) return false;
  auto* b = dynamic_cast<const Behaviour*>(c);
  return b ? b->IsActiveAndEnabled() : c->GetGameObject()->ActiveInHierarchy();
}

}  // namespace

bool ExecuteEvents::CanHandle(const GameObject* target, EventKind kind) {
  if (!IsLive(target) || !target->ActiveInHierarchy()) return false;
  for (Component* c : target->GetAllComponents())
    if (Receives(c) && Handles(c, kind)) return true;
  return false;
}

bool ExecuteEvents::Execute(GameObject* target, PointerEventData& data, EventKind kind) {
  if (!IsLive(target)) return false;
  // The handlers are collected as handles before the first call, since a handler may add or remove
  // components. One added during dispatch is not called, and Receives is asked again right before
  // each call, so one disabled by an earlier handler is skipped too.
  std::vector<Handle<Component>> handlers;
  for (Component* c : target->GetAllComponents())
    if (Handles(c, kind)) handlers.emplace_back(c);
  bool any = false;
  for (auto& h : handlers) {
    Component* c = h.Get();  // a handler removed by an earlier one is skipped
    if (!c || !Receives(c)) continue;
    // Call stands left of the || so that it runs even when any is already true; swapped, the
    // second and later handlers would be cut off.
    any = Call(c, data, kind) || any;
  }
  return any;
}

// Climbs the parents from target itself. For a label inside a button where only the button handles
// clicks, a hit on the label yields the button.
GameObject* ExecuteEvents::GetEventHandler(GameObject* target, EventKind kind) {
  if (!IsLive(target)) return nullptr;
  for (GameObject* go = target; go; go = go->Parent())
    if (CanHandle(go, kind)) return go;
  return nullptr;
}

GameObject* ExecuteEvents::ExecuteHierarchy(GameObject* target, PointerEventData& data, EventKind kind) {
  GameObject* handler = GetEventHandler(target, kind);
  if (!handler) return nullptr;
  // A handler may destroy its own object. The handle then gives null, so the caller gets no
  // dangling pointer, but it cannot tell this case from having found no handler.
  Handle<GameObject> keep = handler;
  Execute(handler, data, kind);
  return keep.Get();
}

// ---- raycasters ----

namespace {
// Handles, so an override of OnDisable that forgets the base leaves nothing dangling.
std::vector<Handle<BaseRaycaster>>& Raycasters() {
  // A local static is built on first use, so the list exists whenever the first raycaster is
  // enabled, whatever the order of static initialization.
  static std::vector<Handle<BaseRaycaster>> list;
  return list;
}
}  // namespace

// Appending makes the list order the order of enabling, which RaycastAll uses to break ties.
// Disabling and enabling again moves a raycaster to the end.
void BaseRaycaster::OnEnable() { Raycasters().emplace_back(this); }
void BaseRaycaster::OnDisable() {
  // Expired handles are swept out in the same pass.
  std::erase_if(Raycasters(), [&](const Handle<BaseRaycaster>& h) { return !h || h.Get() == this; });
}
std::vector<BaseRaycaster*> BaseRaycaster::All() {
  std::vector<BaseRaycaster*> out;
  for (auto& h : Raycasters())
    if (BaseRaycaster* r = h.Get(); r && r->IsActiveAndEnabled()) out.push_back(r);
  return out;
}

// Null stands both for a missing canvas and for a canvas without an event camera; Raycast rules
// out the first before it reads null as overlay.
Camera* GraphicRaycaster::EventCamera() const {
  Canvas* canvas = GetComponent<Canvas>();
  return canvas ? canvas->EventCamera() : nullptr;
}

// Collects the graphics that belong to this very canvas, leaving out those of nested canvases.
// Active state and RaycastTarget are not checked here but on each raycast, so the list need not be
// rebuilt when they change.
void GraphicRaycaster::Rebuild(Canvas* canvas) {
  graphics_.clear();
  for (Graphic* g : canvas->GetGameObject()->GetComponentsInChildren<Graphic>(true))
    if (g->GetCanvas() == canvas) graphics_.push_back({g, g, g->GetRectTransform(), 0});
  // Both arrays share one index. The new geometry is blank until RefreshGeometry fills it, hence
  // the reset of epoch_ below.
  geometry_.assign(graphics_.size(), Geometry{});
  hierarchy_version_ = SceneManager::HierarchyVersion();
  registry_version_ = Graphic::RegistryVersion();
  epoch_ = 0;
}

void GraphicRaycaster::RefreshGeometry() {
  for (std::size_t i = 0; i < graphics_.size(); ++i) {
    const RectTransform* rt = graphics_[i].rect;
    Geometry& geo = geometry_[i];
    // A graphic without a rect transform keeps its slot, so the indices still match, and is passed
    // over by the hit test.
    geo.placed = rt != nullptr;
    if (!rt) continue;
    geo.normal = rt->Forward();
    geo.position = rt->Position();
    geo.invertible = rt->GetWorldInverse(geo.inv);
    geo.rect_local = rt->GetRect();
  }
  epoch_ = Transform::ChangeEpoch();
}

// Disabled groups and filters count as well: the answer is cached, while PassesFilters weighs
// their enabled state on each raycast.
bool GraphicRaycaster::HasFilters(const Graphic& g) const {
  const GameObject* stop = GetGameObject();
  for (const GameObject* go = g.GetGameObject(); go; go = go->Parent()) {
    for (Component* c : go->GetAllComponents())
      if (dynamic_cast<CanvasGroup*>(c) || dynamic_cast<ICanvasRaycastFilter*>(c)) return true;
    if (go == stop) break;
  }
  return false;
}

// Walks from the graphic up to and including the raycaster's own object; the first objection ends
// the walk.
bool GraphicRaycaster::PassesFilters(const Graphic& g, Vector2 screen, Camera* cam) const {
  const GameObject* stop = GetGameObject();
  for (const GameObject* go = g.GetGameObject(); go; go = go->Parent()) {
    for (Component* c : go->GetAllComponents()) {
      if (auto* group = dynamic_cast<CanvasGroup*>(c); group && group->IsActiveAndEnabled() && !group->BlocksRaycasts())
        return false;
      if (auto* filter = dynamic_cast<ICanvasRaycastFilter*>(c)) {
        // The filter call below is user code and may destroy the filter or the graphic, so both
        // are checked after it.
        Handle<Component> keep = c;
        if (auto* b = dynamic_cast<Behaviour*>(c); b && !b->IsActiveAndEnabled()) continue;
        if (!filter->IsRaycastLocationValid(screen, cam)) return false;
        if (!keep || !IsLive(&g)) return false;  // the filter destroyed what it judged
      }
    }
    if (go == stop) break;
  }
  return true;
}

// Works in two passes. The first tests cached planes and rects and then asks the filters of the
// graphics under the point; the second runs when a filter changed or moved something, and tests
// the remaining graphics from live transforms. Results are appended in drawing order, back to
// front; RaycastAll sorts them.
void GraphicRaycaster::Raycast(const PointerEventData& data, std::vector<RaycastResult>& results) {
  Canvas* canvas = GetComponent<Canvas>();
  if (!canvas || !IsActiveAndEnabled()) return;
  // The cached raw pointers hold just as long as both versions match, so this check must come
  // before they are used.
  if (hierarchy_version_ != SceneManager::HierarchyVersion() || registry_version_ != Graphic::RegistryVersion())
    Rebuild(canvas);
  // A filter may destroy this raycaster, after which no member may be touched; take checks this
  // handle right after the filters have run.
  Handle<GraphicRaycaster> self = this;
  Camera* cam = canvas->EventCamera();
  const bool overlay = cam == nullptr;
  const int sorting = canvas->RootCanvas()->SortingOrder();
  const Vector2 sp = data.position;
  const Ray ray = RectTransformUtility::ScreenPointToRay(cam, sp);
  if (epoch_ != Transform::ChangeEpoch()) RefreshGeometry();
  bool stale = false;   // set once a filter changed the scene
  bool moved = false;   // set once a filter moved something
  // The ray meets the plane through origin with that normal at distance t, at world.
  const bool ignore_reversed = ignore_reversed_;
  auto meets = [&ray, ignore_reversed](Vector3 normal, Vector3 origin, float& t, Vector3& world) {
    const float facing = Vector3::Dot(ray.direction, normal);
    // Facing is positive when the graphic's forward points the same way as the ray. For a ray
    // along +z, a forward of (0, 0, 1) gives 1 and passes, while (0, 0, -1) gives -1 and is
    // dropped if reversed graphics are ignored. Zero means parallel to the plane and is refused in
    // both modes, which also keeps the division below valid.
    if (ignore_reversed ? facing <= 0 : facing == 0) return false;
    t = Vector3::Dot(origin - ray.origin, normal) / facing;
    // Written as a negation so that NaN fails too. With the ray starting at z = 0 and the plane at
    // z = 5, t is 5; a plane at z = -5 gives -5, behind the start, and is no hit.
    if (!(t >= 0) || !std::isfinite(t)) return false;
    world = ray.GetPoint(t);
    return true;
  };
  // Filters, then the result; false once a filter destroyed this raycaster.
  auto take = [&](std::size_t i, Graphic* g, float t, Vector3 world) {
    // The filter search is done once per graphic and remembered, so graphics without filters skip
    // the walk up the parents on later raycasts. Once stale, the remembered answer is no longer
    // used and PassesFilters runs in any case.
    if (!stale && graphics_[i].filters == 0) graphics_[i].filters = HasFilters(*g) ? 2 : 1;
    const bool passes = IsLive(g) && ((!stale && graphics_[i].filters == 1) || PassesFilters(*g, sp, cam));
    if (!self) return false;
    // Both flags stay set for the rest of this raycast. They are updated even when the graphic was
    // refused, because the filter may have changed the scene all the same.
    stale = stale || hierarchy_version_ != SceneManager::HierarchyVersion() ||
            registry_version_ != Graphic::RegistryVersion();
    moved = moved || epoch_ != Transform::ChangeEpoch();
    // True here means go on with the next graphic, not that this one was hit.
    if (!passes || (stale && !graphics_[i].handle)) return true;
    RaycastResult r;
    r.gameObject = g->GetGameObject();
    r.module = this;
    r.distance = t;
    // The index is the place in drawing order, so a higher depth lies on top.
    r.depth = static_cast<int>(i);
    r.sortingOrder = sorting;
    r.overlay = overlay;
    r.screenPosition = sp;
    r.worldPosition = world;
    results.push_back(r);
    return true;
  };
  // First the cached geometry alone, which runs no user code; the graphics under the point are
  // then looked at in drawing order.
  struct Under {
    std::size_t index;
    float t;
    Vector3 world;
  };
  std::vector<Under> under;
  for (std::size_t i = 0; i < geometry_.size(); ++i) {
    const Geometry& geo = geometry_[i];
    float t;
    Vector3 world;
    if (!geo.placed || !meets(geo.normal, geo.position, t, world)) continue;
    Vector3 local;
    if (geo.invertible) {
      // Takes the hit point into the rect's own space: offset from the position, then the inverse
      // matrix row by row. With the rect at (100, 50, 0) and scale 2, the inverse has 0.5 on its
      // diagonal, so world (120, 60, 0) gives the offset (20, 10, 0) and the local point (10, 5,
      // 0).
      const Vector3 d = world - geo.position;
      const float* m = geo.inv;
      local = {m[0] * d.x + m[1] * d.y + m[2] * d.z, m[3] * d.x + m[4] * d.y + m[5] * d.z,
               m[6] * d.x + m[7] * d.y + m[8] * d.z};
    } else {
      // Without an inverse matrix the transform does the conversion itself.
      local = graphics_[i].rect->InverseTransformPoint(world);
    }
    if (geo.rect_local.Contains({local.x, local.y})) under.push_back({i, t, world});
  }
  std::size_t next = 0;  // the first target not looked at yet
  for (const Under& u : under) {
    // Set before the filters run, so the second pass resumes right behind the graphic just judged
    // and reports none twice. If the candidates are 2, 5 and 9 and a filter of 5 moves something,
    // that pass starts at 6 and tests every later graphic, since one that was not under the point
    // may be now.
    next = u.index + 1;
    Graphic* g = graphics_[u.index].graphic;
    if (!g->RaycastTarget() || !g->IsActiveAndEnabled()) continue;
    if (!take(u.index, g, u.t, u.world)) return;  // a filter destroyed this raycaster
    if (stale || moved) break;
  }
  if (!stale && !moved) return;
  // A filter changed the scene: the rest afresh from the transforms.
  for (std::size_t i = next; i < graphics_.size(); ++i) {
    const Target& target = graphics_[i];
    Graphic* g = target.graphic;
    const RectTransform* rt = target.rect;
    // After a mere move the raw pointers still hold and just the geometry is read anew. After a
    // hierarchy or registry change they may dangle, so graphic and rect are fetched through the
    // handle.
    if (stale) {
      g = target.handle.Get();  // trust only the handles
      rt = g ? g->GetRectTransform() : nullptr;
    }
    if (!g || !rt || !g->RaycastTarget() || !g->IsActiveAndEnabled()) continue;
    float t;
    Vector3 world;
    if (!meets(rt->Forward(), rt->Position(), t, world)) continue;
    const Vector3 local = rt->InverseTransformPoint(world);
    if (!rt->GetRect().Contains({local.x, local.y})) continue;
    if (!take(i, g, t, world)) return;
  }
}

// ---- event system ----

namespace {
std::vector<Handle<EventSystem>>& Systems() {
  static std::vector<Handle<EventSystem>> list;
  return list;
}
}  // namespace

// The newest system goes to the end of the list, where Current starts looking.
void EventSystem::OnEnable() { Systems().emplace_back(this); }
Camera* PhysicsRaycaster::EventCamera() const { return GetComponent<Camera>(); }

void PhysicsRaycaster::Raycast(const PointerEventData& data, std::vector<RaycastResult>& results) {
  Camera* cam = EventCamera();
  if (!cam || !cam->IsActiveAndEnabled()) return;
  const Ray ray = cam->ScreenPointToRay(data.position);
  // The ray starts at the near plane, so its reach is far minus near: 999.7 for planes at 0.3 and
  // 1000.
  for (const RaycastHit& hit : Physics::RaycastAll(ray, cam->FarClipPlane() - cam->NearClipPlane(), event_mask_)) {
    RaycastResult r;
    r.gameObject = hit.gameObject;
    r.module = this;
    r.distance = hit.distance;
    // Marks the hit for RaycastAll, which places it behind all UI hits and ranks it by distance;
    // depth and sorting order keep their defaults.
    r.world = true;
    r.screenPosition = data.position;
    r.worldPosition = hit.point;
    results.push_back(r);
  }
}

void EventSystem::OnDisable() {
  std::erase_if(Systems(), [&](const Handle<EventSystem>& h) { return !h || h.Get() == this; });
}
// Searches from the newest backwards, so when the latest system is disabled or destroyed, the one
// enabled before it takes over again.
EventSystem* EventSystem::Current() {
  for (auto it = Systems().rbegin(); it != Systems().rend(); ++it)
    if (EventSystem* es = it->Get(); es && es->IsActiveAndEnabled()) return es;
  return nullptr;
}

void EventSystem::RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results) const {
  results.clear();
  struct Keyed {
    RaycastResult r;
    std::size_t module_index;
  };
  struct Buffers {
    std::vector<Handle<BaseRaycaster>> casters;
    std::vector<Keyed> keyed;
    std::vector<RaycastResult> part;
  };
  // One set of buffers per nesting level (a raycast filter may raycast again).
  static std::vector<std::unique_ptr<Buffers>> pool;
  static std::size_t depth = 0;
  if (pool.size() <= depth) pool.push_back(std::make_unique<Buffers>());
  // The buffers sit behind unique_ptr, so this reference stays good when a nested call makes the
  // pool grow.
  Buffers& buf = *pool[depth];
  // Gives the nesting level back on leaving the function, also when a raycaster or filter throws.
  struct Nest {
    std::size_t& d;
    ~Nest() { --d; }
  } nest{++depth};
  auto& casters = buf.casters;
  auto& keyed = buf.keyed;
  auto& part = buf.part;
  // Works on a copy, since a filter may enable or disable raycasters during the loop. One enabled
  // meanwhile takes part from the next call on.
  casters.assign(Raycasters().begin(), Raycasters().end());
  keyed.clear();
  for (std::size_t i = 0; i < casters.size(); ++i) {
    BaseRaycaster* rc = casters[i].Get();  // one removed by an earlier raycaster is skipped
    if (!rc || !rc->IsActiveAndEnabled()) continue;
    part.clear();
    rc->Raycast(data, part);
    for (auto& r : part) keyed.push_back({std::move(r), i});
  }
  // The first key that differs decides. An overlay hit with sorting order 0 comes before a camera
  // canvas hit with order 5; within one canvas depth 7 comes before depth 3; a collider 2 units
  // away still follows a graphic 50 units away. The sort is stable, so full ties keep the order in
  // which they were found.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.r.world != b.r.world) return b.r.world;
    if (a.r.world) {
      if (a.r.distance != b.r.distance) return a.r.distance < b.r.distance;
      return a.module_index < b.module_index;
    }
    if (a.r.overlay != b.r.overlay) return a.r.overlay;
    if (a.r.sortingOrder != b.r.sortingOrder) return a.r.sortingOrder > b.r.sortingOrder;
    if (a.module_index != b.module_index) return a.module_index < b.module_index;
    if (a.r.depth != b.r.depth) return a.r.depth > b.r.depth;
    return a.r.distance < b.r.distance;
  });
  // A later raycaster's filter may have destroyed an object hit earlier; its handle is empty by
  // now and the hit is dropped.
  for (auto& k : keyed)
    if (k.r.gameObject) results.push_back(std::move(k.r));
  // Empties the buffers but leaves their capacity for the next call at this level.
  keyed.clear();
  casters.clear();
}

// ---- input ----

RaycastResult PointerDriver::Hit(Vector2 screen) {
  // The delta needs the previous position, so it is taken before that is overwritten.
  data_.delta = screen - data_.position;
  data_.position = screen;
  Input::SetMousePosition(screen);
  RaycastResult hit;
  // With no event system the hit stays empty, and that empty hit also replaces the last
  // pointerCurrentRaycast.
  if (EventSystem* es = EventSystem::Current()) {
    std::vector<RaycastResult> results;
    es->RaycastAll(data_, results);
    if (!results.empty()) hit = results.front();
  }
  data_.pointerCurrentRaycast = hit;
  return hit;
}

void PointerDriver::Press(Vector2 screen) {
  // A second press without a release first ends the running one at its last position, so the
  // object pressed before still gets its up and end drag.
  if (pressed_) Release(data_.position);
  data_.Reset();
  data_.position = screen;
  RaycastResult hit = Hit(screen);
  data_.pressPosition = screen;
  data_.delta = {};
  data_.pointerPressRaycast = hit;
  data_.eligibleForClick = true;
  data_.clickCount = 1;
  data_.dragging = false;
  Input::SetMouseButton(true);
  Input::SetTouches({screen});
  pressed_ = true;
  Handle<GameObject> target = hit.gameObject;
  Handle<GameObject> press = ExecuteEvents::ExecuteHierarchy(target.Get(), data_, EventKind::PointerDown);
  // Reached when nothing took the down event or its receiver was destroyed. The nearest click
  // handler then counts as pressed, so an object that handles just clicks can still be clicked.
  if (!press) press = ExecuteEvents::GetEventHandler(target.Get(), EventKind::PointerClick);
  data_.pointerPress = press;
  data_.rawPointerPress = target;
  data_.pointerDrag = ExecuteEvents::GetEventHandler(target.Get(), EventKind::Drag);
}

void PointerDriver::Move(Vector2 screen) {
  if (pressed_) Input::SetTouches({screen});
  Hit(screen);
  if (!pressed_) return;
  GameObject* drag = data_.pointerDrag.Get();
  // With nothing to drag, the press stays eligible for a click however far the pointer moves.
  if (!drag || !IsLive(drag)) return;
  if (!data_.dragging) {
    Vector2 d = screen - data_.pressPosition;
    float threshold = 10;
    if (EventSystem* es = EventSystem::Current()) threshold = float(es->PixelDragThreshold());
    // Compares squares, which saves the root. With a threshold of 10, a move of (6, 7) gives 85
    // and waits, while (6, 8) gives exactly 100 and starts the drag.
    if (d.x * d.x + d.y * d.y < threshold * threshold) return;
    ExecuteEvents::Execute(drag, data_, EventKind::BeginDrag);
    data_.dragging = true;
    data_.eligibleForClick = false;
    // The pressed object gets its up now because the drag belongs to another object. Clearing
    // pointerPress keeps Release from sending a second one.
    if (data_.pointerPress.Get() != data_.pointerDrag.Get()) {
      ExecuteEvents::Execute(data_.pointerPress.Get(), data_, EventKind::PointerUp);
      data_.pointerPress.Reset();
      data_.rawPointerPress.Reset();
    }
  }
  // Fetched from the handle again, since the begin or up handler may have destroyed the object.
  ExecuteEvents::Execute(data_.pointerDrag.Get(), data_, EventKind::Drag);
}

void PointerDriver::Release(Vector2 screen) {
  RaycastResult hit = Hit(screen);
  Input::SetMouseButton(false);
  if (!pressed_) return;
  Input::ClearTouches();
  // Cleared before the handlers run, so a handler that calls Release again is stopped by the check
  // above.
  pressed_ = false;
  Handle<GameObject> press = data_.pointerPress;
  Handle<GameObject> over = hit.gameObject;
  ExecuteEvents::Execute(press.Get(), data_, EventKind::PointerUp);
  // Looked up after the up handlers ran, so a click handler they disabled no longer counts. The
  // click needs this object to be the pressed one itself: released over another button, or after a
  // drag began, the press ends without a click.
  GameObject* click_target = ExecuteEvents::GetEventHandler(over.Get(), EventKind::PointerClick);
  if (press && data_.eligibleForClick && press.Get() == click_target)
    ExecuteEvents::Execute(press.Get(), data_, EventKind::PointerClick);
  if (data_.dragging) ExecuteEvents::Execute(data_.pointerDrag.Get(), data_, EventKind::EndDrag);
  data_.eligibleForClick = false;
  data_.dragging = false;
  data_.pointerPress.Reset();
  data_.rawPointerPress.Reset();
  data_.pointerDrag.Reset();
}

void PointerDriver::Click(Vector2 screen) {
  Press(screen);
  Release(screen);
}

void PointerDriver::Drag(Vector2 from, Vector2 to, int steps) {
  Press(from);
  // At least one step, so the pointer reaches the end point even for zero or negative steps. From
  // (0, 0) to (40, 0) in 4 steps it moves to x = 10, 20, 30 and 40; with a threshold of 10 the
  // drag begins at the first of them.
  steps = std::max(steps, 1);
  for (int i = 1; i <= steps; ++i) {
    float f = float(i) / float(steps);
    Move(from + (to - from) * f);
  }
  Release(to);
}

}  // namespace Engine
