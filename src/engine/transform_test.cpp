// Transforms against Eigen: random hierarchies of positions, Euler rotations and scales.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/serialization.h"
#include "testing/engine_fixture.h"

namespace {

using Engine::GameObject;
using Engine::Quaternion;
using Engine::Transform;
using Engine::Vector3;

constexpr float kPi = 3.14159265358979f;

Eigen::Vector3f E(Vector3 v) { return {v.x, v.y, v.z}; }

// Reference for one level, built by Eigen so that it shares no arithmetic with the engine. In the
// product Y * X * Z the rightmost factor acts first, so a vector is turned about z, then x, then
// y.
Eigen::Affine3f Level(Vector3 p, Vector3 euler_deg, Vector3 s) {
  auto rad = [](float d) { return d * kPi / 180.0f; };
  Eigen::Affine3f a = Eigen::Affine3f::Identity();
  // Each call multiplies on the right, so translate, rotate, scale in this order means a point is
  // scaled first and translated last.
  a.translate(E(p));
  a.rotate(Eigen::AngleAxisf(rad(euler_deg.y), Eigen::Vector3f::UnitY()) *
           Eigen::AngleAxisf(rad(euler_deg.x), Eigen::Vector3f::UnitX()) *
           Eigen::AngleAxisf(rad(euler_deg.z), Eigen::Vector3f::UnitZ()));
  a.scale(E(s));
  return a;
}

// The tolerance grows with the largest expected component but never drops below tol: for (50, 0,
// 0) and tol 2e-5, each axis may be off by 0.001.
void ExpectNear(Vector3 got, const Eigen::Vector3f& want, float tol) {
  float scale = std::max(1.0f, want.cwiseAbs().maxCoeff());
  EXPECT_NEAR(got.x, want.x(), tol * scale);
  EXPECT_NEAR(got.y, want.y(), tol * scale);
  EXPECT_NEAR(got.z, want.z(), tol * scale);
}

class TransformTest : public Testing::EngineFixture {};

TEST_F(TransformTest, RotationsFollowTheRightHandRuleAndEulerAppliesZThenXThenY) {
  struct Case {
    Vector3 euler;
    Vector3 in, out;
  };
  const Case cases[] = {
      {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},   // quarter turn about y: +z onto +x
      {{90, 0, 0}, {0, 1, 0}, {0, 0, 1}},   // about x: +y onto +z
      {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},   // about z: +x onto +y
      {{0, -90, 0}, {1, 0, 0}, {0, 0, 1}},
      {{90, 90, 0}, {0, 1, 0}, {1, 0, 0}},  // x first carries +y to +z, then y carries it to +x
      {{0, 90, 90}, {1, 0, 0}, {0, 1, 0}},  // z first: +x to +y; y leaves +y
      {{0, 180, 0}, {1, 2, 3}, {-1, 2, -3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Engine::ToString(c.euler));
    Vector3 got = Quaternion::Euler(c.euler) * c.in;
    ExpectNear(got, E(c.out), 1e-6f);
    // The hand-written table fixes the convention, and the same cases then check Level, on which
    // the random hierarchy test relies.
    Eigen::Vector3f want = Level({}, c.euler, Vector3::One()) * E(c.in);
    ExpectNear(got, want, 1e-6f);
  }
}

TEST_F(TransformTest, EulerAnglesRoundTripThroughTheQuaternion) {
  std::mt19937 rng(7);
  // Two turns each way, so many inputs lie outside [0, 360) and cannot come back as the same
  // numbers.
  std::uniform_real_distribution<float> deg(-720, 720);
  for (int i = 0; i < 500; ++i) {
    Vector3 e{deg(rng), deg(rng), deg(rng)};
    Quaternion q = Quaternion::Euler(e);
    Vector3 back = q.EulerAngles();
    for (float a : {back.x, back.y, back.z}) {
      EXPECT_GE(a, 0.0f);
      EXPECT_LT(a, 360.0f);
    }
    // Compares rotations, not angles, since different Euler triples can describe one rotation.
    EXPECT_LT(Quaternion::Angle(q, Quaternion::Euler(back)), 0.05f) << Engine::ToString(e);
  }
  // Gimbal lock: x at +-90 puts the whole turn about y.
  Vector3 g = Quaternion::Euler({90, 30, 40}).EulerAngles();
  EXPECT_LT(Quaternion::Angle(Quaternion::Euler(g), Quaternion::Euler({90, 30, 40})), 0.05f);
  // With x at 90 the z turn acts about -y, so 30 and 40 merge into a single turn of 30 - 40 = -10
  // about y, leaving z at 0.
  EXPECT_FLOAT_EQ(g.z, 0);
}

TEST_F(TransformTest, WorldPlacementOfRandomHierarchiesMatchesEigen) {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<float> pos(-50, 50), deg(-180, 180), scl(0.25f, 3.0f), uni(0.5f, 2.0f);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    // Depths run from 1 to 6. round and round % 6 have the same parity, so the uniform chains have
    // 1, 3 or 5 levels and the others 2, 4 or 6.
    const int depth = 1 + round % 6;
    const bool uniform = round % 2 == 0;  // lossy scale is exact without skew
    std::vector<Transform*> chain;
    std::vector<Eigen::Affine3f> want;
    GameObject* parent = nullptr;
    Eigen::Affine3f acc = Eigen::Affine3f::Identity();
    for (int d = 0; d < depth; ++d) {
      auto* go = GameObject::Create("L" + std::to_string(d), parent);
      Transform* t = go->GetTransform();
      Vector3 p{pos(rng), pos(rng), pos(rng)}, e{deg(rng), deg(rng), deg(rng)};
      float u = uni(rng);
      Vector3 s = uniform || d == depth - 1 ? Vector3{u, u, u} : Vector3{scl(rng), scl(rng), scl(rng)};
      if (d == depth - 1 && !uniform) s = {scl(rng), scl(rng), scl(rng)};
      t->SetLocalPosition(p);
      // Alternates the two setters so that both ways of storing a rotation are held against the
      // same reference.
      if (d % 2) t->SetLocalEulerAngles(e); else t->SetLocalRotation(Quaternion::Euler(e));
      t->SetLocalScale(s);
      // The parent's accumulated placement stays on the left, so acc is the world placement of the
      // level just made.
      acc = acc * Level(p, e, s);
      chain.push_back(t);
      want.push_back(acc);
      parent = go;
    }
    for (std::size_t d = 0; d < chain.size(); ++d) {
      Transform* t = chain[d];
      const Eigen::Affine3f& w = want[d];
      ExpectNear(t->Position(), w.translation(), 2e-5f);
      Eigen::Vector3f probe(1.5f, -2.0f, 0.75f);
      ExpectNear(t->TransformPoint({1.5f, -2.0f, 0.75f}), w * probe, 2e-5f);
      Eigen::Vector3f world(3, 4, -5);
      Eigen::Vector3f local = w.inverse(Eigen::Affine) * world;
      // Undoing scales as small as 0.25 per level magnifies rounding, hence a tolerance 50 times
      // that of the forward direction.
      ExpectNear(t->InverseTransformPoint({3, 4, -5}), local, 1e-3f);
      // World rotation: the rotation part of the world matrix when every level scales uniformly
      // (the only case where it is a pure rotation times scale).
      Eigen::Matrix3f rot, scale;
      w.computeRotationScaling(&rot, &scale);
      Quaternion q = t->Rotation();
      // Eigen's constructor takes w first, unlike the x, y, z, w order of the engine's quaternion.
      Eigen::Matrix3f got = Eigen::Quaternionf(q.w, q.x, q.y, q.z).toRotationMatrix();
      if (uniform) {
        EXPECT_LT((got - rot).cwiseAbs().maxCoeff(), 1e-4f);
        ExpectNear(t->LossyScale(), scale.diagonal(), 1e-4f);
      }
      // Lossy scale is always R^-1 * M's diagonal.
      Eigen::Vector3f lossy = (got.transpose() * w.linear()).diagonal();
      // Holds for skewed chains as well, because the expected value uses the engine's own rotation
      // instead of Eigen's decomposition.
      ExpectNear(t->LossyScale(), lossy, 1e-4f);
    }
    Engine::DestroyImmediate(chain.front()->GetGameObject());
  }
}

TEST_F(TransformTest, SettingWorldValuesUnderRotatedParentsAndCachesFollowEveryChange) {
  auto* root = GameObject::Create("Root");
  auto* mid = GameObject::Create("Mid", root);
  auto* leaf = GameObject::Create("Leaf", mid);
  root->GetTransform()->SetLocalEulerAngles({0, 90, 0});
  mid->GetTransform()->SetLocalPosition({0, 0, 2});  // carried onto +x by the parent's turn
  leaf->GetTransform()->SetLocalPosition({0, 0, 1});
  ExpectNear(mid->GetTransform()->Position(), {2, 0, 0}, 1e-6f);
  ExpectNear(leaf->GetTransform()->Position(), {3, 0, 0}, 1e-6f);
  // Moving the root moves everything below (the cached world values are refreshed).
  root->GetTransform()->SetLocalPosition({10, 0, 0});
  ExpectNear(leaf->GetTransform()->Position(), {13, 0, 0}, 1e-6f);
  root->GetTransform()->SetLocalScale({2, 2, 2});
  // 10 + 2 * 3 = 16: the root's scale stretches what lies below it but not its own position.
  ExpectNear(leaf->GetTransform()->Position(), {16, 0, 0}, 1e-5f);
  // World setters invert the chain.
  leaf->GetTransform()->SetPosition({10, 4, 0});
  ExpectNear(leaf->GetTransform()->Position(), {10, 4, 0}, 1e-5f);
  leaf->GetTransform()->SetRotation(Quaternion::Euler({0, 0, 90}));
  EXPECT_LT(Quaternion::Angle(leaf->GetTransform()->Rotation(), Quaternion::Euler({0, 0, 90})), 0.01f);
  // The parents turn by 90 about y, so the local rotation must first take that back: y is -90,
  // read as 270, and z keeps its 90.
  ExpectNear(leaf->GetTransform()->LocalEulerAngles(), {0, 270, 90}, 1e-3f);
  // Reparenting keeps the local placement and takes the new parent's world.
  leaf->SetParent(nullptr);
  // A tolerance of 0 is right here, since without a parent the world position is the local one,
  // with no arithmetic between.
  ExpectNear(leaf->GetTransform()->Position(), E(leaf->GetTransform()->LocalPosition()), 0);
  leaf->SetParent(root);
  // The leaf's origin in world space must equal its local position carried through the new parent.
  ExpectNear(leaf->GetTransform()->TransformPoint({}), E(root->GetTransform()->TransformPoint(
                                                          leaf->GetTransform()->LocalPosition())), 1e-5f);
  // Euler angles are kept as set; the quaternion beside them.
  mid->GetTransform()->SetLocalEulerAngles({0, 0, -360});
  EXPECT_EQ(mid->GetTransform()->LocalEulerAngles(), (Vector3{0, 0, -360}));
  EXPECT_LT(Quaternion::Angle(mid->GetTransform()->LocalRotation(), Quaternion::Identity()), 0.01f);
}

// The world placement recomposed from the local values up the chain, without any cache.
Eigen::Affine3f Uncached(const Transform* t) {
  Eigen::Affine3f a = Eigen::Affine3f::Identity();
  for (; t; t = t->Parent()) {
    // Uses the stored quaternion rather than the Euler angles, so conversion error between the two
    // does not enter the comparison.
    const Quaternion q = t->LocalRotation();
    Eigen::Affine3f level = Eigen::Affine3f::Identity();
    level.translate(E(t->LocalPosition()));
    level.rotate(Eigen::Quaternionf(q.w, q.x, q.y, q.z));
    level.scale(E(t->LocalScale()));
    // The walk climbs from the leaf, so each higher level goes on the left and the root ends up
    // outermost.
    a = level * a;
  }
  return a;
}

// Reads its own world position when a copy is made, before the copy is placed.
class PositionProbe : public Engine::Behaviour, public Engine::ISerializationCallbackReceiver {
 public:
  void OnBeforeSerialize() override {}
  // This read fills the copy's world cache early, which is the stale value the end of the caching
  // test tries to provoke.
  void OnAfterDeserialize() override { seen = GetTransform()->Position(); }
  Vector3 seen{};
};

// Applies random edits and compares a few cached reads per step with Uncached. The fixed seed
// repeats the same sequence, so the step number in the trace leads back to a failure.
TEST_F(TransformTest, CachedWorldValuesFollowEditsReparentingCopiesAndDestruction) {
  std::mt19937 rng(77);
  std::uniform_real_distribution<float> pos(-5, 5), deg(-180, 180), scl(0.5f, 2.0f);
  // Needs a non-empty list, as the modulus would otherwise be 0.
  auto pick = [&](const std::vector<GameObject*>& v) { return v[rng() % v.size()]; };
  std::vector<GameObject*> objs;
  // The first three are roots; later ones choose a parent among those already made, so no cycle
  // can arise.
  for (int i = 0; i < 24; ++i) objs.push_back(GameObject::Create("o", i < 3 || objs.empty() ? nullptr : pick(objs)));
  objs.front()->AddComponent<PositionProbe>();
  for (int step = 0; step < 1500; ++step) {
    SCOPED_TRACE(step);
    Transform* t = pick(objs)->GetTransform();
    switch (rng() % 10) {
      case 0: t->SetLocalPosition({pos(rng), pos(rng), pos(rng)}); break;
      case 1: t->SetLocalEulerAngles({deg(rng), deg(rng), deg(rng)}); break;
      case 2: t->SetLocalRotation(Quaternion::Euler({deg(rng), deg(rng), deg(rng)})); break;
      case 3: t->SetLocalScale({scl(rng), scl(rng), scl(rng)}); break;
      case 4: t->SetPosition({pos(rng), pos(rng), pos(rng)}); break;
      case 5: {
        // One time in four the object becomes a root. Otherwise the pick may be the object itself
        // or one below it, and SetParent answers with the exception caught here.
        GameObject* to = rng() % 4 ? pick(objs) : nullptr;
        try {
          t->GetGameObject()->SetParent(to);
        } catch (const std::invalid_argument&) {  // under itself
        }
        break;
      }
      case 6:
        // Copying stops at 60 objects and destroying at 12, which keeps the scene from growing
        // without end or staying nearly empty.
        if (objs.size() < 60) GameObject::Instantiate(*t->GetGameObject(), rng() % 3 ? pick(objs) : nullptr);
        break;
      case 7:
        if (objs.size() > 12) Engine::DestroyImmediate(t->GetGameObject());
        break;
      default: break;  // reads only
    }
    // Listed anew on every step, since copies must be included and pointers to destroyed objects
    // must not be picked again.
    objs = GameObject::AllSceneObjects(true);
    // Destroying one object can take those below it along, so even a scene of more than 12 can end
    // up empty.
    if (objs.empty()) objs.push_back(GameObject::Create("o"));
    // Only three random objects are read, so the caches of the others can go through several edits
    // before they are next used.
    for (int r = 0; r < 3; ++r) {
      const Transform* read = pick(objs)->GetTransform();
      const Eigen::Affine3f want = Uncached(read);
      ExpectNear(read->Position(), want.translation(), 1e-4f);
      ExpectNear(read->TransformPoint({1, -2, 0.5f}), want * Eigen::Vector3f(1, -2, 0.5f), 1e-4f);
      ExpectNear(read->InverseTransformPoint({3, 1, -2}), want.inverse() * Eigen::Vector3f(3, 1, -2), 1e-2f);
      Eigen::Quaternionf wq = Eigen::Quaternionf::Identity();
      for (const Transform* l = read; l; l = l->Parent()) {
        const Quaternion q = l->LocalRotation();
        wq = Eigen::Quaternionf(q.w, q.x, q.y, q.z) * wq;
      }
      const Quaternion q = read->Rotation();
      // q and -q are the same rotation, hence the absolute value: a dot product near 1 or -1 means
      // the two agree.
      EXPECT_GT(std::abs(Eigen::Quaternionf(q.w, q.x, q.y, q.z).dot(wq.normalized())), 1 - 1e-4f);
    }
  }
  // A copy whose world was read while it was being made still takes its new parent's placement.
  auto* holder = GameObject::Create("Holder");
  holder->GetTransform()->SetLocalPosition({100, 0, 0});
  auto tpl = GameObject::CreateTemplate("Probe");
  tpl->AddComponent<PositionProbe>();
  tpl->GetTransform()->SetLocalPosition({1, 2, 3});
  GameObject* copy = GameObject::Instantiate(*tpl, holder);
  // The probe saw {1, 2, 3}, the placement without the holder. The final position adds the
  // holder's 100, which shows that the early cached value was dropped.
  EXPECT_EQ(copy->GetComponent<PositionProbe>()->seen, (Vector3{1, 2, 3}));
  ExpectNear(copy->GetTransform()->Position(), {101, 2, 3}, 1e-5f);
}

TEST_F(TransformTest, DegenerateInputGivesDefinedResults) {
  Engine::LogCapture log;
  auto* root = GameObject::Create("Root");
  auto* child = GameObject::Create("Child", root);
  Transform* rt = root->GetTransform();
  Transform* ct = child->GetTransform();
  rt->SetLocalPosition({1, 2, 3});
  ct->SetLocalPosition({1, 1, 1});

  const float nan = std::nanf(""), inf = INFINITY;
  rt->SetLocalPosition({nan, 0, 0});
  rt->SetLocalScale({1, inf, 1});
  rt->SetLocalEulerAngles({0, nan, 0});
  rt->SetLocalRotation({0, 0, 0, 0});
  rt->SetLocalRotation({nan, 0, 0, 1});
  rt->SetPosition({0, -inf, 0});
  // One error per refused call. The all-zero quaternion counts as well, although its components
  // are finite.
  EXPECT_EQ(log.Count(Engine::LogType::Error), 6u);
  EXPECT_TRUE(log.Contains("Transform: ignored a non-finite position for 'Root'"));
  EXPECT_EQ(rt->LocalPosition(), (Vector3{1, 2, 3}));
  EXPECT_EQ(rt->LocalScale(), Vector3::One());
  EXPECT_EQ(rt->LocalRotation(), Quaternion::Identity());
  ExpectNear(ct->Position(), {2, 3, 4}, 0);

  // A zero scale collapses its axis; the inverse maps that axis to 0.
  rt->SetLocalScale({0, 2, 1});
  // x is 1 + 0 * 1, y is 2 + 2 * 1 and z is 3 + 1 * 1.
  ExpectNear(ct->Position(), {1, 4, 4}, 0);
  // Undoing the root gives (0, 4 / 2, 4 / 1) = (0, 2, 4), with x read as 0; subtracting the
  // child's (1, 1, 1) leaves (-1, 1, 3).
  ExpectNear(ct->InverseTransformPoint({5, 6, 7}), {-1, 1, 3}, 1e-6f);
  EXPECT_EQ(ct->LossyScale(), (Vector3{0, 2, 1}));
  ct->SetPosition({9, 4, 4});  // x cannot be reached: it reads 0
  // y is (4 - 2) / 2 = 1 and z is (4 - 3) / 1 = 1, so only the collapsed axis loses its value.
  EXPECT_EQ(ct->LocalPosition(), (Vector3{0, 1, 1}));

  // Overflow saturates instead of turning into NaN below.
  rt->SetLocalScale({3e38f, 3e38f, 0});
  // 3e38 * 3e38 exceeds FLT_MAX, about 3.4e38. If the child's matrix kept that infinity, composing
  // the leaf would multiply it by the zeros of the leaf's own matrix and give NaN.
  ct->SetLocalScale({3e38f, 1, 1});
  auto* leaf = GameObject::Create("Leaf", child);
  leaf->GetTransform()->SetLocalPosition({1, 1, 1});
  for (Transform* t : {rt, ct, leaf->GetTransform()}) {
    EXPECT_TRUE(t->Position().IsFinite());
    EXPECT_TRUE(t->LossyScale().IsFinite());
    EXPECT_TRUE(t->TransformPoint({1, 1, 1}).IsFinite());
    EXPECT_TRUE(t->InverseTransformPoint({1, 1, 1}).IsFinite());
  }
}

TEST_F(TransformTest, VectorTextForm) {
  EXPECT_EQ(Engine::ToString(Vector3{1, -2.5f, 0}), "(1.00, -2.50, 0.00)");
  // A small negative value that rounds to zero must print without a minus sign.
  EXPECT_EQ(Engine::ToString(Engine::Vector2{-0.001f, 3.14159f}), "(0.00, 3.14)");
  EXPECT_EQ(Engine::ToString(Engine::Vector4{1, 2, 3, 4}), "(1.00, 2.00, 3.00, 4.00)");
}

}  // namespace
