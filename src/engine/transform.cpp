// Transform and RectTransform: cached world placement and rect placement.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/log.h"

namespace Engine {

namespace {

// Row-major matrix of q, which must have unit length because nothing here divides by its norm. For
// q = (0, 0.7071, 0, 0.7071), a quarter turn about y, r[2] is 1 and r[8] is 0, so +z lands on +x.
inline void RotationMatrix(Quaternion q, float r[9]) {
  float x = q.x, y = q.y, z = q.z, w = q.w;
  r[0] = 1 - 2 * (y * y + z * z);
  r[1] = 2 * (x * y - w * z);
  r[2] = 2 * (x * z + w * y);
  r[3] = 2 * (x * y + w * z);
  r[4] = 1 - 2 * (x * x + z * z);
  r[5] = 2 * (y * z - w * x);
  r[6] = 2 * (x * z - w * y);
  r[7] = 2 * (y * z + w * x);
  r[8] = 1 - 2 * (x * x + y * y);
}

Vector3 Mul(const float m[9], Vector3 v) {
  return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
          m[6] * v.x + m[7] * v.y + m[8] * v.z};
}

// NaN (from infinity * 0) reads 0; infinities saturate.
float Saturate(float v) {
  if (std::isnan(v)) return 0;
  if (std::isinf(v)) return v > 0 ? FLT_MAX : -FLT_MAX;
  return v;
}

bool NonFinite(float v) { return (std::bit_cast<std::uint32_t>(v) & 0x7f800000u) == 0x7f800000u; }

// A zero divisor reads 0 rather than infinity or NaN, which is how a collapsed axis gets a defined
// coordinate when a level is undone.
float SafeDiv(float a, float b) { return b == 0 ? 0.0f : Saturate(a / b); }

// Undoes one level: local point of p given the level's position, rotation and scale.
Vector3 UndoLevel(Vector3 p, Vector3 position, Quaternion rotation, Vector3 scale) {
  // A level scales, then rotates, then translates, so undoing it runs the other way: subtract the
  // position, turn back, divide by the scale.
  Vector3 r = rotation.Inverse() * (p - position);
  return {SafeDiv(r.x, scale.x), SafeDiv(r.y, scale.y), SafeDiv(r.z, scale.z)};
}

}  // namespace

// ---- Transform ----

bool Transform::Refuse(bool finite, const char* what) const {
  // True tells the setter to return without storing anything; bad input is logged, not thrown.
  if (finite) return false;
  Debug::LogError(std::string("Transform: ignored a non-finite ") + what + " for '" + Name() + "'");
  return true;
}

std::uint64_t Transform::ChangeEpoch() { return ChangeEpochRef(); }

// When the matrix is singular this returns false and leaves inv as the caller passed it.
bool Transform::GetWorldInverse(float (&inv)[9]) const {
  const WorldInverse& w = GetInverse();
  if (!w.invertible) return false;
  std::copy(w.inv, w.inv + 9, inv);
  return true;
}

// Inverse of the world matrix, cached under the computed_ stamp of the world it was made from. The
// world is fetched before the stamps are compared, because recomputing it changes computed_.
const Transform::WorldInverse& Transform::GetInverse() const {
  const World& w = GetWorld();
  WorldInverse& out = inverse_;
  if (out.made_for == computed_) return out;
  // Stamped before the outcome is known, so a singular result is remembered too and not tried
  // again until the world is recomputed.
  out.made_for = computed_;
  out.invertible = false;
  const float* m = w.m;
  // These cofactors serve twice: they give the determinant and, once divided by it, the first
  // column of the inverse.
  float c0 = m[4] * m[8] - m[5] * m[7], c1 = m[5] * m[6] - m[3] * m[8], c2 = m[3] * m[7] - m[4] * m[6];
  double det = double(m[0]) * c0 + double(m[1]) * c1 + double(m[2]) * c2;
  double norm = 0;
  for (float v : w.m) norm = std::max(norm, double(std::abs(v)));
  // The limit grows with the cube of the largest entry, as the determinant does, so small uniform
  // scales still pass: 0.001 on each axis gives det 1e-9 against a limit of 1e-18. A scale of (0,
  // 2, 1) gives det 0 and counts as singular.
  if (std::isfinite(det) && std::abs(det) > 1e-9 * norm * norm * norm && norm > 0) {
    float id = float(1.0 / det);
    float* o = out.inv;
    o[0] = c0 * id, o[1] = (m[2] * m[7] - m[1] * m[8]) * id, o[2] = (m[1] * m[5] - m[2] * m[4]) * id;
    o[3] = c1 * id, o[4] = (m[0] * m[8] - m[2] * m[6]) * id, o[5] = (m[2] * m[3] - m[0] * m[5]) * id;
    o[6] = c2 * id, o[7] = (m[1] * m[6] - m[0] * m[7]) * id, o[8] = (m[0] * m[4] - m[1] * m[3]) * id;
    bool finite = true;
    // The determinant can pass while its reciprocal does not fit a float: a uniform scale of 1e-15
    // gives det 1e-45 and so 1e45. Such a matrix is treated as singular.
    for (float v : out.inv) finite = finite && std::isfinite(v);
    out.invertible = finite;
  }
  return out;
}

// Nothing below is touched: children notice on their next read that this world was recomputed.
void Transform::Invalidate() {
  // The new epoch makes every checked_ stamp out of date, and changed_ now exceeds computed_, so
  // the next ComputeWorld rebuilds this world. The cost does not depend on how many children there
  // are.
  changed_ = ++ChangeEpochRef();
  // Cleared as a pair: ComputeWorld then either finds no parent object and takes the null
  // transform, or looks the parent's transform up afresh.
  parent_seen_ = nullptr;
  parent_object_seen_ = nullptr;
}

void Transform::SetLocalPosition(Vector3 v) {
  if (Refuse(v.IsFinite(), "position")) return;
  if (v == local_position_) return;  // nothing moves: caches stay valid
  local_position_ = v;
  Invalidate();
  // RectTransform derives its anchored position here from LocalPosition(), so the call has to
  // follow the store.
  OnLocalPositionSet();
}

void Transform::SetLocalEulerAngles(Vector3 v) {
  if (Refuse(v.IsFinite(), "rotation")) return;
  // Compares the angles as given, not the turn they describe: -360 after 0 is stored, though the
  // rotation is the same.
  if (v == local_euler_) return;  // nothing moves: caches stay valid
  local_euler_ = v;
  local_rotation_ = Quaternion::Euler(v);
  Invalidate();
}

void Transform::SetLocalRotation(Quaternion q) {
  Quaternion n = q.Normalized();
  // Normalizing a zero quaternion yields the identity, so an identity result is believed only when
  // w was not 0. {0, 0, 0, 0} is refused, while the half turn {0, 1, 0, 0} passes because it does
  // not normalize to the identity.
  if (Refuse(q.IsFinite() && (n != Quaternion::Identity() || q.w != 0), "rotation")) return;
  local_rotation_ = n;
  local_euler_ = n.EulerAngles();
  Invalidate();
}

void Transform::SetLocalScale(Vector3 v) {
  if (Refuse(v.IsFinite(), "scale")) return;
  if (v == local_scale_) return;  // nothing moves: caches stay valid
  local_scale_ = v;
  Invalidate();
}

// The two parts are checked separately, so one can be refused while the other is stored.
void Transform::SetLocalPositionAndRotation(Vector3 position, Quaternion rotation) {
  SetLocalPosition(position);
  SetLocalRotation(rotation);
}

// Brings this transform and its ancestors up to date. A level is rebuilt when its own values
// changed, its parent is another one, or its parent was rebuilt since. If a root moves and is
// rebuilt at epoch 8, a child that recorded 5 in parent_computed_ sees the difference and follows.
void Transform::ComputeWorld() const {
  // Walk up to the nearest transform already checked in this epoch, then check and compose
  // downwards, so each level is looked at once per epoch.
  const std::uint64_t now = ChangeEpochRef();
  // Chains of up to 16 levels need no heap allocation.
  const Transform* small[16];
  std::vector<const Transform*> large;
  std::size_t n = 0;
  const Transform* above = this;
  while (above && above->checked_ != now) {
    if (n < 16) {
      small[n++] = above;
    } else {
      // The seventeenth level moves the whole chain to the vector, as the pass below needs one
      // contiguous array. n stays at 16 from here on and is corrected after the walk.
      if (large.empty()) large.assign(small, small + 16);
      large.push_back(above);
    }
    // The parent, from the last look-up while the object keeps its parent object.
    const GameObject* go = above->game_object_;
    const GameObject* po = go ? go->parent_ : nullptr;
    above = po == above->parent_object_seen_ ? above->parent_seen_ : po ? po->transform_ : nullptr;
  }
  const Transform* const* chain = large.empty() ? small : large.data();
  if (!large.empty()) n = large.size();
  // Goes from the topmost collected level down to this one, since each level composes with a
  // parent world that must be finished first. For the topmost, the parent is the already checked
  // transform where the walk stopped, or null.
  for (std::size_t k = n; k-- > 0;) {
    const Transform& t = *chain[k];
    const Transform* p = k + 1 < n ? chain[k + 1] : above;
    // Marked even if nothing needs rebuilding, so later walks in this epoch stop here.
    t.checked_ = now;
    const bool moved = t.changed_ > t.computed_;
    // A destroyed transform keeps the last world it had.
    if (!t.game_object_ && t.computed_ != 0 && !moved) continue;
    const std::uint64_t pv = p ? p->computed_ : 0;
    if (!moved && p == t.parent_seen_ && pv == t.parent_computed_) continue;
    t.computed_ = now;
    t.parent_seen_ = p;
    t.parent_object_seen_ = p && t.game_object_ ? t.game_object_->parent_ : nullptr;
    t.parent_computed_ = pv;
    float r[9];
    RotationMatrix(t.local_rotation_, r);
    const Vector3 s = t.local_scale_;
    // Rotation times a diagonal scale: column j of the rotation is multiplied by the scale of axis
    // j.
    float l[9] = {r[0] * s.x, r[1] * s.y, r[2] * s.z, r[3] * s.x, r[4] * s.y,
                  r[5] * s.z, r[6] * s.x, r[7] * s.y, r[8] * s.z};
    World& w = t.world_;
    if (p) {
      const World& pw = p->world_;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          w.m[i * 3 + j] = pw.m[i * 3] * l[j] + pw.m[i * 3 + 1] * l[3 + j] + pw.m[i * 3 + 2] * l[6 + j];
      w.position = Mul(pw.m, t.local_position_) + pw.position;
      // Built from rotations alone. Under non-uniformly scaled parents the matrix can also hold
      // skew, which this quaternion does not show.
      w.rotation = pw.rotation * t.local_rotation_;
    } else {
      for (int i = 0; i < 9; ++i) w.m[i] = l[i];
      w.position = t.local_position_;
      w.rotation = t.local_rotation_;
    }
    // One test for all twelve: any NaN or infinity has every exponent bit set.
    const float* vals[] = {&w.position.x, &w.position.y, &w.position.z};
    bool bad = false;
    for (float v : w.m) bad |= NonFinite(v);
    for (const float* v : vals) bad |= NonFinite(*v);
    if (bad) {
      // Saturating at this level keeps an infinity from meeting a 0 in the children's products and
      // turning into NaN.
      for (float& v : w.m) v = Saturate(v);
      w.position = {Saturate(w.position.x), Saturate(w.position.y), Saturate(w.position.z)};
    }
  }
}

Vector3 Transform::TransformPoint(Vector3 local) const {
  const World& w = GetWorld();
  Vector3 p = Mul(w.m, local) + w.position;
  return {Saturate(p.x), Saturate(p.y), Saturate(p.z)};
}

// For offsets: rotation and scale apply, but the world position is not added.
Vector3 Transform::TransformVector(Vector3 local) const {
  Vector3 v = Mul(GetWorld().m, local);
  return {Saturate(v.x), Saturate(v.y), Saturate(v.z)};
}

Vector3 Transform::LocalFromWorldPoint(Vector3 world) const {
  // Undo the levels from the root down to the parent.
  std::vector<const Transform*> chain;
  // Collected from the parent up to the root and undone in reverse. The own level is left out, so
  // the result is in the parent's space, ready to be a local position. Working from local values
  // rather than an inverse matrix keeps this usable when a level has a zero scale.
  for (const Transform* t = Parent(); t; t = t->Parent()) chain.push_back(t);
  Vector3 p = world;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    p = UndoLevel(p, (*it)->local_position_, (*it)->local_rotation_, (*it)->local_scale_);
  return p;
}

Vector3 Transform::InverseTransformPointSlow(Vector3 world) const {
  if (!world.IsFinite()) return {};
  const World& w = GetWorld();
  const WorldInverse& i = GetInverse();
  if (i.invertible) {
    Vector3 p = Mul(i.inv, world - w.position);
    return {Saturate(p.x), Saturate(p.y), Saturate(p.z)};
  }
  // Singular: undo each level in turn, a collapsed axis reading 0.
  return UndoLevel(LocalFromWorldPoint(world), local_position_, local_rotation_, local_scale_);
}

void Transform::SetPosition(Vector3 world) {
  if (Refuse(world.IsFinite(), "position")) return;
  // If a parent's scale is 0 on an axis, the requested coordinate cannot be reached there and
  // comes out as 0.
  SetLocalPosition(Parent() ? LocalFromWorldPoint(world) : world);
}

void Transform::SetRotation(Quaternion world) {
  if (Refuse(world.IsFinite(), "rotation")) return;
  Transform* p = Parent();
  // World rotation is parent * local, so local is the parent's inverse * world. Without a parent
  // the value goes on as it is, because SetLocalRotation normalizes it.
  SetLocalRotation(p ? p->Rotation().Inverse() * world.Normalized() : world);
}

Vector3 Transform::LossyScale() const {
  const World& w = GetWorld();
  // Diagonal of R^-1 * M: column j of M dotted with column j of R.
  float r[9];
  RotationMatrix(w.rotation, r);
  Vector3 s;
  float* out[] = {&s.x, &s.y, &s.z};
  for (int j = 0; j < 3; ++j)
    *out[j] = Saturate(r[j] * w.m[j] + r[3 + j] * w.m[3 + j] + r[6 + j] * w.m[6 + j]);
  return s;
}

// Writes the fields directly, so neither the input checks nor OnLocalPositionSet run. The parent
// and the cached world are not copied; Invalidate has the world rebuilt for this transform's own
// parent.
void Transform::CopyValuesFrom(const Transform& other) {
  local_position_ = other.local_position_;
  local_euler_ = other.local_euler_;
  local_rotation_ = other.local_rotation_;
  local_scale_ = other.local_scale_;
  Invalidate();
}

// ---- RectTransform ----

namespace {
std::uint64_t g_forced_rect_updates = 0;
bool Finite(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
}  // namespace

Vector2 RectTransform::ParentSize() const {
  // The cast also yields null for a missing parent, so a root and a child of a plain Transform
  // both see a parent size of 0.
  if (auto* p = dynamic_cast<RectTransform*>(Parent())) {
    Rect r = p->GetRect();
    return {r.width, r.height};
  }
  return {0, 0};
}

Vector2 RectTransform::ReferencePoint() const {
  auto* p = dynamic_cast<RectTransform*>(Parent());
  if (!p) return {0, 0};
  Rect pr = p->GetRect();
  // Each axis takes the point between its two anchors at the pivot's fraction. With a parent rect
  // from x = -50 of width 100, anchors 0 and 1 and pivot 0.5, the reference is -50 + 100 * 0.5 =
  // 0.
  Vector2 frac = Vector2::Lerp(anchor_min_, anchor_max_, pivot_);
  return {pr.x + pr.width * frac.x, pr.y + pr.height * frac.y};
}

void RectTransform::Place() {
  Vector2 ps = ParentSize();
  float w = (anchor_max_.x - anchor_min_.x) * ps.x + size_delta_.x;
  float h = (anchor_max_.y - anchor_min_.y) * ps.y + size_delta_.y;
  rect_ = {-pivot_.x * w, -pivot_.y * h, w, h};
  Vector2 ref = ReferencePoint();
  PlaceLocal(ref + anchored_position_);
  PlaceChildren();
}

// Recursion runs through Place and stops at a child with a plain Transform; rects further below
// that child are not reached.
void RectTransform::PlaceChildren() {
  if (GameObject* go = GetGameObject())
    for (const auto& ch : go->Children())
      if (auto* rt = dynamic_cast<RectTransform*>(ch->GetTransform())) rt->Place();
}

// The reverse of Place: after a direct move, the anchored position is recomputed so that a later
// Place does not undo the move.
void RectTransform::OnLocalPositionSet() {
  Vector2 ref = ReferencePoint();
  Vector3 lp = LocalPosition();
  anchored_position_ = {lp.x - ref.x, lp.y - ref.y};
}

void RectTransform::SetAnchoredPosition(Vector2 v) {
  if (Refuse(Finite(v), "anchored position")) return;
  anchored_position_ = v;
  Vector2 ref = ReferencePoint();
  // The size is unchanged, so the children's placement inside this rect still holds and they are
  // not visited.
  PlaceLocal(ref + v);
}

// Keeps the anchored position and size delta; the resulting size and local position are what move
// with the anchor.
void RectTransform::SetAnchorMin(Vector2 v) {
  if (Refuse(Finite(v), "anchor")) return;
  anchor_min_ = v;
  Place();
}
void RectTransform::SetAnchorMax(Vector2 v) {
  if (Refuse(Finite(v), "anchor")) return;
  anchor_max_ = v;
  Place();
}
void RectTransform::SetSizeDelta(Vector2 v) {
  if (Refuse(Finite(v), "size")) return;
  size_delta_ = v;
  Place();
}
void RectTransform::SetPivot(Vector2 v) {
  if (Refuse(Finite(v), "pivot")) return;
  pivot_ = v;
  Place();
}

// Solves the size formula of Place for the size delta. To be 150 wide in a parent of 200 with
// anchors 0.25 and 0.75, the delta becomes 150 - 100 = 50.
void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  if (Refuse(std::isfinite(size), "size")) return;
  Vector2 ps = ParentSize();
  Vector2 d = size_delta_;
  if (axis == Axis::Horizontal)
    d.x = size - (anchor_max_.x - anchor_min_.x) * ps.x;
  else
    d.y = size - (anchor_max_.y - anchor_min_.y) * ps.y;
  SetSizeDelta(d);
}

// Starts at the corner of least x and y, goes along y first, then x, then back down.
void RectTransform::GetLocalCorners(Vector3 (&c)[4]) const {
  Rect r = GetRect();
  c[0] = {r.x, r.y, 0};
  c[1] = {r.x, r.YMax(), 0};
  c[2] = {r.XMax(), r.YMax(), 0};
  c[3] = {r.XMax(), r.y, 0};
}

void RectTransform::GetWorldCorners(Vector3 (&c)[4]) const {
  GetLocalCorners(c);
  for (auto& p : c) p = TransformPoint(p);
}

void RectTransform::ForceUpdateRectTransforms() {
  ++g_forced_rect_updates;
  Place();
}

std::uint64_t RectTransform::ForcedRectUpdates() { return g_forced_rect_updates; }

// The rect is copied as it stands rather than worked out again, so it reflects the source's parent
// size until the next Place. A source that is a plain Transform leaves the rect fields alone.
void RectTransform::CopyValuesFrom(const Transform& other) {
  Transform::CopyValuesFrom(other);
  if (auto* r = dynamic_cast<const RectTransform*>(&other)) {
    anchor_min_ = r->anchor_min_;
    anchor_max_ = r->anchor_max_;
    size_delta_ = r->size_delta_;
    pivot_ = r->pivot_;
    anchored_position_ = r->anchored_position_;
    rect_ = r->rect_;
  }
}

}  // namespace Engine
