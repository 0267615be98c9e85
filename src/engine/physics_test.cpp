// Raycasts against box colliders, checked against a slab test in double precision (Eigen builds the
// world matrices); layers and the named layer table.
#include "engine/physics.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "testing/engine_fixture.h"

namespace {

using Engine::BoxCollider;
using Engine::GameObject;
using Engine::LayerMask;
using Engine::Physics;
using Engine::Ray;
using Engine::Vector3;

constexpr double kPi = 3.14159265358979323846;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Widens to double, so the oracle's own rounding stays far below that of the float code it checks.
Eigen::Vector3d D(Vector3 v) { return {v.x, v.y, v.z}; }

// Builds one level's local-to-parent matrix. Eigen appends each step on the right, so a point is
// scaled first, then turned about z, x and y in that order, then moved. The engine's transforms
// must use the same order, or turned boxes would disagree with the oracle.
Eigen::Affine3d Level(Vector3 p, Vector3 euler_deg, Vector3 s) {
  auto rad = [](double d) { return d * kPi / 180.0; };
  Eigen::Affine3d a = Eigen::Affine3d::Identity();
  a.translate(D(p));
  a.rotate(Eigen::AngleAxisd(rad(euler_deg.y), Eigen::Vector3d::UnitY()) *
           Eigen::AngleAxisd(rad(euler_deg.x), Eigen::Vector3d::UnitX()) *
           Eigen::AngleAxisd(rad(euler_deg.z), Eigen::Vector3d::UnitZ()));
  a.scale(D(s));
  return a;
}

// The oracle: the entry distance of the ray into the box (local centre c, size s, world matrix w),
// with the same rules (inside: no hit; parallel: strictly between the faces). `margin` is the
// length of the ray inside the box, small for a ray that only clips an edge.
struct Oracle {
  // Empty on a miss, else the distance in world units.
  std::optional<double> t;
  double margin = 0;
};
// Takes the ray into local space and narrows [t0, t1] by one pair of faces per axis. For a box of
// size 2 centred at z = 10 and a ray from the origin along +z, x and y are parallel and pass, z
// gives 9 and 11, and the result is {9, 2}. The matrix must be invertible.
Oracle SlabTest(const Eigen::Affine3d& w, Vector3 c, Vector3 s, Eigen::Vector3d o, Eigen::Vector3d d, double max) {
  const Eigen::Affine3d inv = w.inverse(Eigen::Affine);
  // The direction is normalised in world space and not again after the inverse, so the parameter
  // still measures world distance when the box is scaled.
  const Eigen::Vector3d lo = inv * o, ld = inv.linear() * d.normalized();
  const Eigen::Vector3d lc = D(c), half = D(s).cwiseAbs() * 0.5;
  double t0 = 0, t1 = max;
  bool inside = true;
  for (int i = 0; i < 3; ++i) {
    if (ld[i] == 0) {
      if (!(lo[i] > lc[i] - half[i] && lo[i] < lc[i] + half[i])) return {};
      continue;
    }
    double a = (lc[i] - half[i] - lo[i]) / ld[i], b = (lc[i] + half[i] - lo[i]) / ld[i];
    // A ray running down the axis meets the high face first; the swap keeps a as the entry.
    if (a > b) std::swap(a, b);
    // A negative entry on every non-parallel axis means that the origin has passed each near face.
    // An origin exactly on a near face gives a = 0 there, clears the flag and counts as a hit at
    // distance 0.
    inside = inside && a < 0;
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    if (t0 > t1) return {};
  }
  if (inside) return {};
  return {t0, t1 - t0};
}

class PhysicsTest : public Testing::EngineFixture {
 protected:
  static BoxCollider* Box(const char* name, Vector3 position, Vector3 size = {1, 1, 1}, GameObject* parent = nullptr) {
    auto* go = GameObject::Create(name, parent);
    go->GetTransform()->SetLocalPosition(position);
    auto* box = go->AddComponent<BoxCollider>();
    box->SetSize(size);
    return box;
  }
  // The name of what the ray hits, or "-".
  static std::string Hit(Ray ray, float max = kInf, int mask = Physics::kAllLayers) {
    // A non-finite point or distance fails the calling test here, so tests that compare only names
    // still catch a NaN in a hit.
    auto hit = Physics::Raycast(ray, max, mask);
    if (!hit) return "-";
    EXPECT_TRUE(hit->point.IsFinite());
    EXPECT_TRUE(std::isfinite(hit->distance));
    return hit->gameObject->Name();
  }
};

// Sends 3000 rays at 48 boxes and compares each clear case with the nearest box the oracle finds.
// The draws share one generator, so adding or moving a draw changes everything after it and can
// shift the counts checked at the end.
TEST_F(PhysicsTest, RandomRaysIntoRandomBoxesMatchADoubleSlabTest) {
  std::mt19937 rng(1234);
  auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  // Braces evaluate left to right, so x, y and z are drawn in that order; plain function arguments
  // would not promise it.
  auto vec = [&](float lo, float hi) { return Vector3{uni(lo, hi), uni(lo, hi), uni(lo, hi)}; };
  struct Made {
    BoxCollider* box;
    Eigen::Affine3d world;
    int layer;
  };
  std::vector<Made> made;
  for (int g = 0; g < 6; ++g) {
    // Half the groups without rotation: their boxes stay axis-aligned in the world.
    const bool turned = g % 2 == 1;
    // Scales stay at 0.5 or more, so every world matrix can be inverted.
    const Vector3 gp = vec(-20, 20), ge = turned ? vec(-180, 180) : Vector3{}, gs{uni(0.5f, 2), uni(0.5f, 2), uni(0.5f, 2)};
    auto* group = GameObject::Create("Group");
    group->GetTransform()->SetLocalPosition(gp);
    group->GetTransform()->SetLocalEulerAngles(ge);
    group->GetTransform()->SetLocalScale(gs);
    for (int i = 0; i < 8; ++i) {
      const Vector3 p = vec(-6, 6), e = turned ? vec(-180, 180) : Vector3{}, s{uni(0.5f, 2), uni(0.5f, 2), uni(0.5f, 2)};
      // The box has zero size, and so is flat, until SetSize below gives it an extent.
      BoxCollider* box = Box(("Box" + std::to_string(made.size())).c_str(), p, {}, group);
      box->GetTransform()->SetLocalEulerAngles(e);
      box->GetTransform()->SetLocalScale(s);
      const Vector3 c = vec(-1, 1), size{uni(0.2f, 3), uni(0.2f, 3), uni(-3, -0.2f)};  // a negative size counts as positive
      box->SetCenter(c);
      box->SetSize(size);
      const int layer = int(rng() % 4);
      box->GetGameObject()->SetLayer(layer);
      // The group's matrix stands on the left because a point passes through the box's own level
      // first. Uneven group scale over a turned box can shear it, which the full product keeps.
      made.push_back({box, Level(gp, ge, gs) * Level(p, e, s), layer});
    }
  }
  int checked = 0, hits = 0;
  for (int k = 0; k < 3000; ++k) {
    const Vector3 origin = vec(-40, 40);
    // Aiming near a box's object gives plenty of hits, while the random offset and the box's own
    // centre leave room for misses.
    const Vector3 aim = made[rng() % made.size()].box->GetTransform()->Position() + vec(-2, 2);
    const Vector3 dir = (aim - origin) * uni(0.1f, 10);  // not unit length
    const float max = k % 3 == 0 ? uni(5, 60) : kInf;
    // Both draws may pick the same layer, so the mask holds one or two bits. Rays with k divisible
    // by 12 get both a limit and a mask.
    const int mask = k % 4 == 0 ? int(1u << (rng() % 4)) | int(1u << (rng() % 4)) : Physics::kAllLayers;
    // The oracle's nearest; ambiguous cases (edges, near ties, entry at the limit) are skipped.
    std::optional<double> best, second;
    std::size_t best_i = 0;
    bool ambiguous = false;
    for (std::size_t i = 0; i < made.size(); ++i) {
      // Boxes outside the mask are passed over before the ambiguity check, so they cannot cause a
      // ray to be skipped.
      if (!(mask & (1 << made[i].layer))) continue;
      Oracle o = SlabTest(made[i].world, made[i].box->Center(), made[i].box->Size(), D(origin), D(dir),
                          max == kInf ? 1e30 : double(max));
      // Asked again without the limit: a box entered at 10.0005 with max 10 has no t above, and
      // only this answer shows how close it lies to the limit.
      Oracle unlimited = SlabTest(made[i].world, made[i].box->Center(), made[i].box->Size(), D(origin), D(dir), 1e30);
      // Rounding can flip the answer when the ray barely clips the box, enters close to the limit
      // or starts almost on a face. One such box discards the whole ray, even if another box is
      // nearer. With an infinite max the middle comparison is never true.
      if (unlimited.t && (unlimited.margin < 1e-3 || std::abs(*unlimited.t - max) < 1e-3 || *unlimited.t < 1e-3))
        ambiguous = true;
      if (!o.t) continue;
      if (!best || *o.t < *best) {
        // The old nearest becomes the runner-up before it is replaced: entries 12, 7, 9 leave best
        // 7 and second 9.
        second = best;
        best = o.t;
        best_i = i;
      } else if (!second || *o.t < *second) {
        second = o.t;
      }
    }
    // Two entries closer than 1e-3 could swap places in float. A ray with one hit or none has no
    // rival and is kept.
    if (ambiguous || (best && second && *second - *best < 1e-3)) continue;
    ++checked;
    SCOPED_TRACE(testing::Message() << "ray " << k);
    auto hit = Physics::Raycast({origin, dir}, max, mask);
    ASSERT_EQ(hit.has_value(), best.has_value());
    // A miss is settled by the comparison above: it counts as checked, not as a hit.
    if (!best) continue;
    ++hits;
    EXPECT_EQ(hit->collider.Get(), made[best_i].box);
    EXPECT_EQ(hit->gameObject.Get(), made[best_i].box->GetGameObject());
    // The tolerance grows with distance, as float error does: at 40 units it is 0.0041.
    EXPECT_NEAR(hit->distance, *best, 1e-4 * (1 + *best));
    const Eigen::Vector3d want = D(origin) + D(dir).normalized() * *best;
    EXPECT_NEAR(hit->point.x, want.x(), 1e-4 * (1 + want.norm()));
    EXPECT_NEAR(hit->point.y, want.y(), 1e-4 * (1 + want.norm()));
    EXPECT_NEAR(hit->point.z, want.z(), 1e-4 * (1 + want.norm()));
    // RaycastAll agrees on the nearest and lists the rest further away.
    auto all = Physics::RaycastAll({origin, dir}, max, mask);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().collider.Get(), made[best_i].box);
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_LE(all[i - 1].distance, all[i].distance);
  }
  // The seed gives a real mix of hits and misses, most cases unambiguous.
  EXPECT_GT(checked, 2400);
  EXPECT_GT(hits, 600);
  // More than 300 of the checked rays must miss, so the empty answer is tested too.
  EXPECT_LT(hits, checked - 300);
}

TEST_F(PhysicsTest, EdgeCasesGiveAClearAnswerAndNeverANaN) {
  Box("Unit", {0, 0, 10}, {2, 2, 2});  // x, y in [-1, 1], z in [9, 11]
  struct Case {
    const char* name;
    Ray ray;
    float max;
    const char* want;
    // Read only when the ray hits; the zeros in the "-" rows are not compared.
    float distance;
  };
  // The diagonal ray covers 2 units on both x and y to reach the corner at (1, 1), hence 2 *
  // sqrt(2). For the tiny component, 1 / 1e-40 overflows a float, so that axis is treated as
  // parallel and x = 0 lies between the faces.
  const Case cases[] = {
      {"straight on", {{0, 0, 0}, {0, 0, 1}}, kInf, "Unit", 9},
      {"not unit length", {{0, 0, 0}, {0, 0, 5}}, kInf, "Unit", 9},
      {"the limit reaches the face", {{0, 0, 0}, {0, 0, 1}}, 9, "Unit", 9},
      {"the limit falls short", {{0, 0, 0}, {0, 0, 1}}, 8.99f, "-", 0},
      {"away from the box", {{0, 0, 0}, {0, 0, -1}}, kInf, "-", 0},
      {"parallel to the x faces, between them", {{0.5f, 0, 0}, {0, 0, 1}}, kInf, "Unit", 9},
      {"parallel to the x faces, outside", {{1.5f, 0, 0}, {0, 0, 1}}, kInf, "-", 0},
      {"parallel, grazing the x = 1 face", {{1, 0, 0}, {0, 0, 1}}, kInf, "-", 0},
      {"along x through the middle", {{-5, 0, 10}, {1, 0, 0}}, kInf, "Unit", 4},
      {"starts inside", {{0, 0, 10}, {0, 0, 1}}, kInf, "-", 0},
      {"starts on the face", {{0, 0, 9}, {0, 0, 1}}, kInf, "Unit", 0},
      {"diagonal through a corner region", {{3, 3, 10}, {-1, -1, 0}}, kInf, "Unit", 2.8284271f},
      {"zero direction", {{0, 0, 0}, {0, 0, 0}}, kInf, "-", 0},
      {"NaN direction", {{0, 0, 0}, {0, kNaN, 1}}, kInf, "-", 0},
      {"infinite direction", {{0, 0, 0}, {0, 0, kInf}}, kInf, "-", 0},
      {"NaN origin", {{kNaN, 0, 0}, {0, 0, 1}}, kInf, "-", 0},
      {"infinite origin", {{0, 0, -kInf}, {0, 0, 1}}, kInf, "-", 0},
      {"NaN limit", {{0, 0, 0}, {0, 0, 1}}, kNaN, "-", 0},
      {"negative limit", {{0, 0, 0}, {0, 0, 1}}, -1, "-", 0},
      {"a tiny direction component", {{0, 0, 0}, {1e-40f, 0, 1}}, kInf, "Unit", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hit(c.ray, c.max), c.want);
    if (auto hit = Physics::Raycast(c.ray, c.max)) {
      EXPECT_NEAR(hit->distance, c.distance, 1e-5);
    }
    // RaycastAll collects its hits separately from Raycast, so its points need their own check.
    for (const auto& h : Physics::RaycastAll(c.ray, c.max)) EXPECT_TRUE(h.point.IsFinite());
  }
}

// Coordinates near the float limit: distances past it are no hit, and a box the ray never meets
// is never hit (no overflow turning into a hit at the origin).
TEST_F(PhysicsTest, CoordinatesNearTheFloatLimitGiveNoFalseHit) {
  // Just under the largest float, about 3.4e38. The gap between -big and big is 6e38, which
  // becomes infinity in float.
  const float big = 3e38f;
  Box("Far", {big, 0, 0});
  // The rotation sends this box through the inverse-matrix path, where huge terms of opposite sign
  // can turn into infinity minus infinity, a NaN. Far stays on the axis-aligned path.
  BoxCollider* turned = Box("Turned", {big, big, 0});
  turned->GetTransform()->SetLocalEulerAngles({10, 20, 30});
  struct Case {
    const char* name;
    Ray ray;
  };
  const Case cases[] = {
      {"towards Far, past the float range", {{-big, 0, 0}, {1, 0, 0}}},
      {"away from both", {{-big, -big, 0}, {-1, -1, 0}}},
      {"away from Turned, far from it", {{-big, -big, 0}, {0, 0, 1}}},
      {"away from Turned, along y", {{-big, -big, 0}, {0, -1, 0.5f}}},
      {"away from Turned, skewed", {{-big, -big, 0}, {-1, 0.5f, 0.25f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hit(c.ray), "-");
    EXPECT_TRUE(Physics::RaycastAll(c.ray).empty());
  }
}

// One fixed ray along +z sees boxes moved in and out of its way, and each step builds on the state
// left by the last. After the first move Near is entered at 29.5 and Far at 19.5, so the returned
// name shows whether the latest change reached the cache.
TEST_F(PhysicsTest, NearestWinsTiesGoToTheFirstEnabledAndTheCacheFollowsChanges) {
  BoxCollider* far = Box("Far", {0, 0, 20});
  BoxCollider* near = Box("Near", {0, 0, 10});
  const Ray ray{{0, 0, 0}, {0, 0, 1}};
  EXPECT_EQ(Hit(ray), "Near");
  auto all = Physics::RaycastAll(ray);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].gameObject->Name(), "Near");
  // The near face counts, not the centre: 20 minus half of size 1.
  EXPECT_FLOAT_EQ(all[1].distance, 19.5f);
  EXPECT_EQ(all[1].GetTransform(), far->GetTransform());

  // Moving, resizing, deactivating, disabling and destroying are seen by the next cast.
  near->GetTransform()->SetLocalPosition({0, 0, 30});
  EXPECT_EQ(Hit(ray), "Far");
  far->SetSize({1, 1, 0});  // flat
  EXPECT_EQ(Hit(ray), "Near");
  far->SetSize({1, 1, 1});
  far->GetGameObject()->SetActive(false);
  EXPECT_EQ(Hit(ray), "Near");
  far->GetGameObject()->SetActive(true);
  // The object is active again and only the component is off, so either switch alone must remove
  // the box.
  far->SetEnabled(false);
  EXPECT_EQ(Hit(ray), "Near");
  far->SetEnabled(true);
  EXPECT_EQ(Hit(ray), "Far");
  far->GetGameObject()->GetTransform()->SetLocalScale({1, 0, 1});  // a zero world scale: flat
  EXPECT_EQ(Hit(ray), "Near");
  far->GetGameObject()->GetTransform()->SetLocalScale({1, 1, 1});
  Engine::DestroyImmediate(far->GetGameObject());
  EXPECT_EQ(Hit(ray), "Near");
  // The destroyed collider must leave the registry as well as the ray results.
  EXPECT_EQ(Engine::Collider::All().size(), 1u);

  // Equal distances: the collider enabled first.
  Box("Twin", {0, 0, 30});
  // Both boxes are entered at 29.5, so only enable order decides.
  EXPECT_EQ(Hit(ray), "Near");
  near->SetEnabled(false);
  // Disabling removes the collider from the registry and enabling appends it at the end, which is
  // how it loses its place.
  near->SetEnabled(true);  // now enabled after the twin
  EXPECT_EQ(Hit(ray), "Twin");

  // Copies carry the box and the layer.
  near->GetGameObject()->SetLayer(7);
  auto* copy = GameObject::Instantiate(*near->GetGameObject());
  copy->SetName("Copy");
  copy->GetTransform()->SetLocalPosition({0, 0, 5});
  EXPECT_EQ(copy->Layer(), 7);
  EXPECT_EQ(copy->GetComponent<BoxCollider>()->Size(), (Vector3{1, 1, 1}));
  // Near is on layer 7 too, so the mask does not settle it: Copy wins with its entry at 4.5
  // against 29.5.
  EXPECT_EQ(Hit(ray, kInf, 1 << 7), "Copy");
  EXPECT_THROW(near->SetSize({kNaN, 1, 1}), std::invalid_argument);
  EXPECT_THROW(near->SetCenter({0, kInf, 0}), std::invalid_argument);
}

// The names set in the first half are used for a ray mask in the second, so the table must not be
// reset in between.
TEST_F(PhysicsTest, LayersPickCollidersByMaskAndNamesResolveThroughTheTable) {
  EXPECT_EQ(LayerMask::NameToLayer("Default"), 0);
  EXPECT_EQ(LayerMask::NameToLayer("CameraRaycast"), -1);
  EXPECT_EQ(LayerMask::NameToLayer(""), -1);
  LayerMask::SetLayerName(8, "CameraRaycast");
  LayerMask::SetLayerName(31, "Top");
  EXPECT_EQ(LayerMask::NameToLayer("CameraRaycast"), 8);
  EXPECT_EQ(LayerMask::LayerToName(8), "CameraRaycast");
  EXPECT_EQ(LayerMask::LayerToName(32), "");
  EXPECT_EQ(LayerMask::LayerToName(-1), "");
  // An unknown name adds no bit: 256 for layer 8 plus 1 for Default gives 257.
  EXPECT_EQ(LayerMask::GetMask({"CameraRaycast", "Missing", "Default"}), (1 << 8) | 1);
  EXPECT_THROW(LayerMask::SetLayerName(32, "X"), std::invalid_argument);
  EXPECT_THROW(LayerMask::SetLayerName(-1, "X"), std::invalid_argument);

  BoxCollider* ground = Box("Ground", {0, 0, 10});
  BoxCollider* top = Box("Top", {0, 0, 20});
  ground->GetGameObject()->SetLayer(8);
  top->GetGameObject()->SetLayer(31);
  EXPECT_THROW(top->GetGameObject()->SetLayer(32), std::invalid_argument);
  EXPECT_THROW(top->GetGameObject()->SetLayer(-1), std::invalid_argument);
  const Ray ray{{0, 0, 0}, {0, 0, 1}};
  EXPECT_EQ(Hit(ray, kInf, 1 << 8), "Ground");
  // The mask is a negative int here and still works, because the cast turns it into unsigned bits
  // before testing.
  EXPECT_EQ(Hit(ray, kInf, LayerMask::GetMask({"Top"})), "Top");  // bit 31: the sign bit
  // Both boxes have left layer 0, so bit 0 finds neither, and a mask of 0 selects no layer.
  EXPECT_EQ(Hit(ray, kInf, 1), "-");
  EXPECT_EQ(Hit(ray, kInf, 0), "-");
  ground->GetGameObject()->SetLayer(0);  // a layer change after a cast is seen
  EXPECT_EQ(Hit(ray, kInf, 1), "Ground");

  // Default must resolve again afterwards, so the reset has to leave the built-in name in place
  // and not just empty the table.
  Engine::ResetEngineState();  // the table belongs to the engine's start-up state
  EXPECT_EQ(LayerMask::NameToLayer("CameraRaycast"), -1);
  EXPECT_EQ(LayerMask::NameToLayer("Default"), 0);
}

}  // namespace
