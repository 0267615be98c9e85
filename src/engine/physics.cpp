#include "engine/physics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace Engine {
namespace {

// One collider's world box: an axis-aligned box in world space when the world transform has no
// rotation (the common case, tested without a change of frame), else the local box with the
// inverse of the world matrix.
struct Entry {
  Collider* collider;
  std::uint32_t bit;  // 1 << layer
  bool aligned;
  float lo[3], hi[3];  // world box (aligned) or local box
  float inv[9];        // world -> local linear part (not aligned)
  Vector3 position;    // world position of the object (not aligned)
};

struct Registry {
  std::vector<Handle<Collider>> colliders;  // enable order
  std::uint64_t version = 1;                // registry or shape changes
  // The cache and what it was built from.
  std::vector<Entry> entries;
  std::uint64_t built_version = 0, built_epoch = 0, built_hierarchy = 0;
};

Registry& R() {
  static Registry r;
  return r;
}

void AddBox(const BoxCollider& box, std::vector<Entry>& out) {
  const Transform* t = box.GetTransform();
  const Vector3 c = box.Center(), s = box.Size();
  const Vector3 half{std::abs(s.x) * 0.5f, std::abs(s.y) * 0.5f, std::abs(s.z) * 0.5f};
  if (!(half.x > 0 && half.y > 0 && half.z > 0)) return;  // flat
  Entry e{};
  e.collider = const_cast<BoxCollider*>(&box);
  e.bit = std::uint32_t{1} << box.GetGameObject()->Layer();
  float inv[9];
  if (!t->GetWorldInverse(inv)) return;  // a zero world scale: flat
  e.aligned = inv[1] == 0 && inv[2] == 0 && inv[3] == 0 && inv[5] == 0 && inv[6] == 0 && inv[7] == 0;
  if (e.aligned) {
    const Vector3 a = t->TransformPoint(c - half), b = t->TransformPoint(c + half);
    const float av[3] = {a.x, a.y, a.z}, bv[3] = {b.x, b.y, b.z};
    for (int i = 0; i < 3; ++i) {
      e.lo[i] = std::min(av[i], bv[i]);
      e.hi[i] = std::max(av[i], bv[i]);
    }
  } else {
    std::copy(std::begin(inv), std::end(inv), e.inv);
    e.position = t->Position();
    const float cv[3] = {c.x, c.y, c.z}, hv[3] = {half.x, half.y, half.z};
    for (int i = 0; i < 3; ++i) {
      e.lo[i] = cv[i] - hv[i];
      e.hi[i] = cv[i] + hv[i];
    }
  }
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(e.lo[i]) || !std::isfinite(e.hi[i])) return;
  out.push_back(e);
}

const std::vector<Entry>& Entries() {
  Registry& r = R();
  const std::uint64_t epoch = Transform::ChangeEpoch(), hierarchy = SceneManager::HierarchyVersion();
  if (r.built_version == r.version && r.built_epoch == epoch && r.built_hierarchy == hierarchy) return r.entries;
  std::erase_if(r.colliders, [](const Handle<Collider>& h) { return !h; });
  r.entries.clear();
  for (const auto& h : r.colliders) {
    Collider* c = h.Get();
    if (!c || !c->IsActiveAndEnabled()) continue;
    if (auto* box = dynamic_cast<BoxCollider*>(c)) AddBox(*box, r.entries);
  }
  r.built_version = r.version;
  r.built_epoch = epoch;
  r.built_hierarchy = hierarchy;
  return r.entries;
}

// A ray prepared for the slab test: per axis the origin, the reciprocal of the direction, and
// whether the direction is zero along it (then the slab holds the ray entirely or not at all).
struct Slab {
  float o[3], inv_d[3];
  bool flat[3];
  void Set(const float (&origin)[3], const float (&dir)[3]) {
    for (int i = 0; i < 3; ++i) {
      o[i] = origin[i];
      const float inv = 1 / dir[i];
      flat[i] = !std::isfinite(inv);  // zero, or too small to divide by
      inv_d[i] = flat[i] ? 0 : inv;
    }
  }
  // The entry distance into [lo, hi] if the ray enters it at 0..max; else a negative value.
  float Enter(const float (&lo)[3], const float (&hi)[3], float max) const {
    float t0 = 0, t1 = max;
    bool inside = true;  // the origin lies in every slab so far
    for (int i = 0; i < 3; ++i) {
      if (flat[i]) {
        if (!(o[i] > lo[i] && o[i] < hi[i])) return -1;
        continue;
      }
      float a = (lo[i] - o[i]) * inv_d[i], b = (hi[i] - o[i]) * inv_d[i];
      if (a > b) std::swap(a, b);
      inside = inside && a < 0;
      t0 = std::max(t0, a);
      t1 = std::min(t1, b);
      if (t0 > t1) return -1;
    }
    return inside ? -1 : t0;  // a ray from inside the box does not hit it
  }
};

// Calls hit(entry, distance, unit direction) for every box entered within `limit`; hit may lower
// the limit.
template <class F>
void Cast(const Ray& ray, float limit, int mask, F&& hit) {
  if (!ray.origin.IsFinite() || !ray.direction.IsFinite() || !(limit >= 0)) return;
  const double dx = ray.direction.x, dy = ray.direction.y, dz = ray.direction.z;
  const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (!(len > 0) || !std::isfinite(len)) return;
  const float dir[3] = {float(dx / len), float(dy / len), float(dz / len)};
  const float origin[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
  Slab world;
  world.Set(origin, dir);
  const auto bits = static_cast<std::uint32_t>(mask);
  for (const Entry& e : Entries()) {
    if (!(bits & e.bit)) continue;
    float t;
    if (e.aligned) {
      t = world.Enter(e.lo, e.hi, limit);
    } else {
      // The same parameter in local space: local(t) = inv * (origin + t * dir - position).
      const float r[3] = {origin[0] - e.position.x, origin[1] - e.position.y, origin[2] - e.position.z};
      float lo[3], ld[3];
      for (int i = 0; i < 3; ++i) {
        lo[i] = e.inv[3 * i] * r[0] + e.inv[3 * i + 1] * r[1] + e.inv[3 * i + 2] * r[2];
        ld[i] = e.inv[3 * i] * dir[0] + e.inv[3 * i + 1] * dir[1] + e.inv[3 * i + 2] * dir[2];
      }
      Slab local;
      local.Set(lo, ld);
      t = local.Enter(e.lo, e.hi, limit);
    }
    if (t >= 0 && std::isfinite(t)) hit(e, t, dir, limit);  // a distance past the float range is no hit
  }
}

RaycastHit MakeHit(const Ray& ray, const Entry& e, float t, const float (&dir)[3]) {
  RaycastHit h;
  h.distance = t;
  h.point = {ray.origin.x + dir[0] * t, ray.origin.y + dir[1] * t, ray.origin.z + dir[2] * t};
  h.collider = e.collider;
  h.gameObject = e.collider->GetGameObject();
  return h;
}

}  // namespace

Transform* RaycastHit::GetTransform() const {
  GameObject* go = gameObject.Get();
  return go ? go->GetTransform() : nullptr;
}

void Collider::OnEnable() {
  R().colliders.emplace_back(this);
  ++R().version;
}

void Collider::OnDisable() {
  std::erase_if(R().colliders, [&](const Handle<Collider>& h) { return !h || h.Get() == this; });
  ++R().version;
}

void Collider::ShapeChanged() { ++R().version; }

std::vector<Collider*> Collider::All() {
  std::vector<Collider*> out;
  for (const auto& h : R().colliders)
    if (Collider* c = h.Get(); c && c->IsActiveAndEnabled()) out.push_back(c);
  return out;
}

void BoxCollider::SetCenter(Vector3 center) {
  if (!center.IsFinite()) throw std::invalid_argument("BoxCollider: the centre must be finite");
  center_ = center;
  ShapeChanged();
}

void BoxCollider::SetSize(Vector3 size) {
  if (!size.IsFinite()) throw std::invalid_argument("BoxCollider: the size must be finite");
  size_ = size;
  ShapeChanged();
}

std::optional<RaycastHit> Physics::Raycast(const Ray& ray, float max_distance, int mask) {
  const Entry* best = nullptr;
  float best_t = 0;
  float best_dir[3] = {};
  Cast(ray, max_distance, mask, [&](const Entry& e, float t, const float (&dir)[3], float& limit) {
    if (best && !(t < best_t)) return;  // equal distances: the first one stays
    best = &e;
    best_t = limit = t;
    std::copy(std::begin(dir), std::end(dir), best_dir);
  });
  if (!best) return std::nullopt;
  return MakeHit(ray, *best, best_t, best_dir);
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float max_distance, int mask) {
  std::vector<RaycastHit> hits;
  Cast(ray, max_distance, mask,
       [&](const Entry& e, float t, const float (&dir)[3], float&) { hits.push_back(MakeHit(ray, e, t, dir)); });
  std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return hits;
}

}  // namespace Engine
