// The vector kit against an independent reference (python3: numpy float32 with double sums of
// exact products, one process per suite, bit patterns compared), its edge cases and mended faults.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "common/math/mathf.h"
#include "common/math/matrix.h"
#include "common/math/quaternion.h"
#include "common/math/qv_vector3.h"
#include "common/math/vector.h"
#include "testing/bit_oracle.h"

namespace {

using namespace Tarsk;

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Ties the shared oracle to this suite's Python script. The tests using it create their own
// instance, add cases as operation name, inputs and the result computed here, and call Check last.
class Oracle : public Testing::BitOracle {
 public:
  Oracle() : BitOracle(TARSK_SOURCE_DIR "/src/common/math/vector_math_oracle.py") {}
};

// Inputs shared by the reference tests: plain values, axes, squares that overflow float (1e20),
// vectors on both sides of the Normalize cut (0.001 and 0.01), zeros of both signs, tiny values
// and an infinity. The list is a static local, so references into it stay valid for the whole run.
const std::vector<Vector3>& Vectors() {
  static const std::vector<Vector3> v = {
      {0.1f, 0.2f, 0.3f}, {1, 0, 0}, {0, 1, 0}, {-3.5f, 2.25f, 1e-3f}, {1e20f, -1e20f, 3},
      {0.001f, 0.001f, 0.001f}, {0.01f, 0, 0}, {0, 0, 0}, {-0.0f, 0, -0.0f}, {1.1f, 2.2f, 3.3f},
      {7, -8, 9}, {1e-20f, 1e-20f, 1e-20f}, {kInf, 0, 1}, {0.7f, 0.7f, 0.1f}};
  return v;
}

// Covers the vector operations and the scalar helpers of Mathf. An operation's name and the order
// of its inputs form the contract with the script, so both sides have to change together.
TEST(VectorMathTest, VectorsMatchTheReference) {
  Oracle o;
  for (const Vector3& a : Vectors()) {
    o.Add("len3", {a.x, a.y, a.z}, a.Length());
    const Vector3 n = Vector3::Normalize(a);
    o.Add("norm3", {a.x, a.y, a.z}, {n.x, n.y, n.z});
    // Runs over ordered pairs, including each vector with itself, so parallel input and both
    // argument orders are covered.
    for (const Vector3& b : Vectors()) {
      o.Add("dot3", {a.x, a.y, a.z, b.x, b.y, b.z}, Vector3::Dot(a, b));
      const Vector3 c = Vector3::Cross(a, b);
      o.Add("cross3", {a.x, a.y, a.z, b.x, b.y, b.z}, {c.x, c.y, c.z});
      o.Add("angle3", {a.x, a.y, a.z, b.x, b.y, b.z}, Vector3::Angle(a, b));
    }
  }
  // Includes x == y, where the range to invert is empty.
  for (float x : {0.0f, 5.0f, -1.5f, 10.0f})
    for (float y : {0.0f, 5.0f, 3.0f, -7.0f})
      for (float v : {0.0f, 2.0f, 7.0f, 0.1f, -20.0f}) o.Add("invlerp", {x, y, v}, Mathf::InverseLerp(x, y, v));
  // Includes a length of 0 and an infinite t.
  for (float t : {0.0f, -0.0f, 3.5f, -3.5f, 1e10f, 370.0f, kInf})
    for (float l : {1.0f, 0.3f, 360.0f, 0.0f}) o.Add("repeat", {t, l}, Mathf::Repeat(t, l));
  // The NaN is paired with every other value and with itself, in both positions.
  const float scalars[] = {0.0f, -0.0f, 0.3f, 1.0f, -2.5f, 10.0f, 350.0f, 720.25f, kNaN};
  for (float a : scalars) {
    for (float b : scalars) {
      o.Add("mdelta", {a, b}, Mathf::DeltaAngle(a, b));
      // -1 and 2 lie outside 0..1 and show how the functions treat an amount beyond the ends.
      for (float t : {0.0f, 0.25f, 0.5f, 1.0f, -1.0f, 2.0f}) {
        o.Add("msmooth", {a, b, t}, Mathf::SmoothStep(a, b, t));
        o.Add("mgamma", {a, b, t}, Mathf::Gamma(a, b, t));
      }
    }
  }
  const auto& vs = Vectors();
  for (std::size_t i = 0; i < vs.size(); ++i) {
    // The offsets 3, 5 and 7 wrap around the 14 entries, so a, b, c and e are four different
    // entries for every i.
    const Vector3 &a = vs[i], &b = vs[(i + 3) % vs.size()], &c = vs[(i + 5) % vs.size()], &e = vs[(i + 7) % vs.size()];
    // At i = 4, b is the zero vector and the projection divides 0 by 0, so a NaN result is among
    // the cases.
    const Vector3 r = Vector3::Reflect(a, b), p = Vector3::Project(a, b);
    o.Add("reflect3", {a.x, a.y, a.z, b.x, b.y, b.z}, {r.x, r.y, r.z});
    o.Add("project3", {a.x, a.y, a.z, b.x, b.y, b.z}, {p.x, p.y, p.z});
    for (float s : {0.0f, 0.3f, 1.0f, -0.5f}) {
      Vector3 h;
      Vector3::Hermite(a, b, c, e, s, h);
      o.Add("hermite3", {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z, e.x, e.y, e.z, s}, {h.x, h.y, h.z});
    }
    // The factor 37 spreads the small entries over real angles: (7, -8, 9) becomes (259, -296,
    // 333). The inputs below repeat the same float products, so the reference starts from the same
    // bits.
    const Quaternion q = Quaternion::Euler(a * 37.0f);
    o.Add("euler", {a.x * 37.0f, a.y * 37.0f, a.z * 37.0f}, {q.x, q.y, q.z, q.w});
    // The axis is passed as it is, not normalised, and b.x merely serves as some angle.
    const Matrix4x4 m = Matrix4x4::CreateFromAxisAngle(a, b.x);
    o.Add("axisangle", {a.x, a.y, a.z, b.x}, {m.m00, m.m01, m.m02, m.m10, m.m11, m.m12, m.m20, m.m21, m.m22});
    const Matrix4x4 look = Matrix4x4::CreateLookAt(a, b, c);
    // Twelve elements are recorded; the row m30 to m33 is not part of the comparison.
    o.Add("lookat", {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z},
          {look.m00, look.m01, look.m02, look.m03, look.m10, look.m11, look.m12, look.m13, look.m20, look.m21,
           look.m22, look.m23});
    // Works on copies, because OrthoNormalize overwrites its arguments and a and b are still
    // needed as the recorded inputs.
    Vector3 nn = a, tt = b;
    Vector3::OrthoNormalize(nn, tt);
    o.Add("ortho2", {a.x, a.y, a.z, b.x, b.y, b.z}, {nn.x, nn.y, nn.z, tt.x, tt.y, tt.z});
    Vector2 hit;
    const bool ok = Mathf::LineSegmentIntersection({a.x, a.y}, {b.x, b.y}, {c.x, c.y}, {e.x, e.y}, hit);
    // A miss is recorded as three zeros, so the comparison does not depend on what hit holds then.
    o.Add("lineseg", {a.x, a.y, b.x, b.y, c.x, c.y, e.x, e.y}, {ok ? 1.0f : 0.0f, ok ? hit.x : 0.0f, ok ? hit.y : 0.0f});
  }
  Vector2 hit;
  // The diagonals of a square of side 2, which cross at (1, 1). This adds a certain hit to the
  // arbitrary segments above.
  const bool crosses = Mathf::LineSegmentIntersection({0, 0}, {2, 2}, {0, 2}, {2, 0}, hit);
  o.Add("lineseg", {0, 0, 2, 2, 0, 2, 2, 0}, {crosses ? 1.0f : 0.0f, hit.x, hit.y});
  o.Check();
}

// Lists the 16 elements in the order of the matrix's own index, for inputs and results alike.
std::vector<float> Elements(const Matrix4x4& m) {
  std::vector<float> v;
  for (int i = 0; i < 16; ++i) v.push_back(m[i]);
  return v;
}

// Compares matrix products, transformed points, quaternion operations and the inverse of
// Matrix3x3_2. The matrices are combined in every ordered pair, and so are the quaternions.
TEST(VectorMathTest, MatricesAndQuaternionsMatchTheReference) {
  // The last matrix mixes 1e7 and -1e7 with fractions. Floats near 1e7 are 1 apart, so a sum
  // rounded at a different step loses the fractions and shows up in the bits.
  const Matrix4x4 ms[] = {
      Matrix4x4::identity(),
      Matrix4x4::CreateFromAxisAngle(Vector3(0.3f, 0.5f, 0.8f), 0.7f),
      Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(10, 20, 30), {2, 0.5f, 3}),
      {0.1f, 0.2f, 0.3f, 0.4f, 1e7f, -1e7f, 1, 3, 0.33f, 0.66f, 0.99f, -2, 5, 6, 7, 8},
  };
  // The fourth quaternion is not unit: its squares sum to 0.95. The reference has to match without
  // any assumption of unit length.
  const Quaternion qs[] = {Quaternion::identity(), Quaternion::Euler(0, 90, 0), Quaternion::Euler(31, -47, 112),
                           {0.1f, 0.2f, 0.3f, 0.9f}, Quaternion(1.3f, Vector3(1, 1, 0))};
  Oracle o;
  for (const Matrix4x4& m : ms) {
    for (const Vector3& p : Vectors()) {
      // Input layout for a point: 16 matrix elements followed by x, y and z.
      std::vector<float> in = Elements(m);
      in.insert(in.end(), {p.x, p.y, p.z});
      const Vector3 r = m.MultiplyPoint3x4(p);
      o.Add("mulpoint", in, {r.x, r.y, r.z});
    }
    for (const Matrix4x4& n : ms) {
      std::vector<float> in = Elements(m);
      const std::vector<float> b = Elements(n);
      in.insert(in.end(), b.begin(), b.end());
      o.Add("mulmat", in, Elements(m * n));
      Matrix4x4 portable;  // the path without AVX gives the same bits
      Matrix4x4::MultiplyPortable(m, n, portable);
      // Recorded with the same inputs as the product above, so both paths are held to the same
      // expected value.
      o.Add("mulmat", in, Elements(portable));
    }
  }
  for (const Quaternion& q : qs) {
    for (const Vector3& v : Vectors()) {
      const Vector3 r = q * v;
      o.Add("qrot", {q.x, q.y, q.z, q.w, v.x, v.y, v.z}, {r.x, r.y, r.z});
    }
    for (const Quaternion& p : qs) {
      const Quaternion r = q * p;
      o.Add("qmul", {q.x, q.y, q.z, q.w, p.x, p.y, p.z, p.w}, {r.x, r.y, r.z, r.w});
      o.Add("qangle", {q.x, q.y, q.z, q.w, p.x, p.y, p.z, p.w}, Quaternion::Angle(q, p));
      const Quaternion np = Quaternion::Negate(p);
      // 1.5 lies beyond the end, so the handling of t outside 0..1 is compared as well.
      for (float t : {0.0f, 0.3f, 1.0f, 1.5f}) {
        // Interpolates toward p and toward its Negate, so both signs of the target take part.
        for (const Quaternion& pp : {p, np}) {
          const Quaternion s = Quaternion::Slerp(q, pp, t);
          o.Add("slerp", {q.x, q.y, q.z, q.w, pp.x, pp.y, pp.z, pp.w, t}, {s.x, s.y, s.z, s.w});
          const Quaternion l = Quaternion::Lerp(q, pp, t);
          o.Add("qlerp", {q.x, q.y, q.z, q.w, pp.x, pp.y, pp.z, pp.w, t}, {l.x, l.y, l.z, l.w});
        }
      }
    }
  }
  // One matrix built from parts and one general matrix without zero elements.
  for (const Matrix3x3_2& m : {Matrix3x3_2::TRS({3, -4}, {0.6f, 0.8f}, {2, 0.5f}),
                                Matrix3x3_2(0.1f, 0.2f, 0.3f, 1e7f, -3, 0.7f, 5, 6, 7.25f)}) {
    const Matrix3x3_2 r = m.inverse();
    o.Add("inv3x3_2", {m.m00, m.m01, m.m02, m.m10, m.m11, m.m12, m.m20, m.m21, m.m22},
          {r.m00, r.m01, r.m02, r.m10, r.m11, r.m12, r.m20, r.m21, r.m22});
  }
  o.Check();
}

// Flattens vectors into the flat list of floats that the oracle takes, in argument order.
std::vector<float> Cat(std::initializer_list<Vector3> vs) {
  std::vector<float> out;
  for (const Vector3& v : vs) {
    out.push_back(v.x);
    out.push_back(v.y);
    out.push_back(v.z);
  }
  return out;
}

// The same for quaternions, with w last. The element type in the braces selects the overload.
std::vector<float> Cat(std::initializer_list<Quaternion> qs) {
  std::vector<float> out;
  for (const Quaternion& q : qs) {
    out.push_back(q.x);
    out.push_back(q.y);
    out.push_back(q.z);
    out.push_back(q.w);
  }
  return out;
}

// The operations built from the others: orthonormal bases, projections, TRS and its
// decomposition, rotations between directions, Euler angles of a rotation and look rotations.
TEST(VectorMathTest, CompositeOperationsMatchTheReference) {
  const auto& vs = Vectors();
  const Quaternion qs[] = {Quaternion::identity(), Quaternion::Euler(0, 90, 0), Quaternion::Euler(31, -47, 112),
                           {0.1f, 0.2f, 0.3f, 0.9f}, Quaternion(1.3f, Vector3(1, 1, 0)), Quaternion::Euler(90, 0, 0),
                           Quaternion::Euler(-90, 10, 0), Quaternion::Euler(179, 179, -179)};
  // Besides plain scales: one mirrored axis, three negative ones, a zero axis and factors a
  // million apart.
  const Vector3 scales[] = {{1, 1, 1}, {2, 0.5f, 3}, {-1, 1, 1}, {-2, -3, -4}, {0, 1, 1}, {1e-3f, 1e3f, 7}};
  Oracle o;
  for (std::size_t i = 0; i < vs.size(); ++i) {
    const Vector3 &a = vs[i], &b = vs[(i + 3) % vs.size()], &c = vs[(i + 5) % vs.size()];
    // Three situations: general input, a tangent parallel to the normal, and a binormal in the
    // plane of the other two. The last two leave little or nothing after the projections and so
    // reach for the fallbacks.
    for (const auto& [n0, t0, b0] : {std::tuple{a, b, c}, std::tuple{a, a * 2.0f, b}, std::tuple{a, b, a + b}}) {
      Vector3 n = n0, t = t0, bn = b0;
      Vector3::OrthoNormalize(n, t, bn);
      o.Add("ortho3", Cat({n0, t0, b0}), Cat({n, t, bn}));
    }
    // Targets include the exact opposite of a, a itself and a vector close to the opposite, the
    // cases where a rotation axis is hard to derive from the two directions.
    for (const Vector3& to : {b, c, -a, a, Vector3(-a.x, -a.y, -a.z * 0.9f)}) {
      const Quaternion q = Quaternion::FromToRotation(a, to);
      o.Add("fromto", Cat({a, to}), Cat({q}));
    }
    // Using a itself as up makes both directions parallel, so they don't determine a rotation.
    for (const Vector3& up : {Vector3::up(), Vector3::forward(), a, b, Vector3(1e-3f, 1, 0)}) {
      Quaternion q;
      const bool ok = Quaternion::LookRotationToQuaternion(a, up, q);
      // When the call reports failure, zeros are recorded in place of q.
      o.Add("lookrot", Cat({a, up}), {ok ? 1.0f : 0.0f, ok ? q.x : 0.0f, ok ? q.y : 0.0f, ok ? q.z : 0.0f, ok ? q.w : 0.0f});
    }
  }
  for (const Vector3& axis : {Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(0.05f, 0, 1)}) {
    const Quaternion q = Quaternion::FromToRotation(axis, -axis);  // opposite: the fallback axes
    o.Add("fromto", Cat({axis, -axis}), Cat({q}));
  }
  // Zero and negative sizes and equal near and far planes are included, so the divisions by zero
  // are compared too.
  for (float w : {2.0f, 1920.0f, 0.5f, 0.0f, -3.0f})
    for (float h : {1080.0f, 1.0f, 0.0f})
      for (const auto& [zn, zf] : {std::pair{0.3f, 1000.0f}, std::pair{0.0f, 1.0f}, std::pair{5.0f, 5.0f}, std::pair{-1.0f, 1.0f}}) {
        const Matrix4x4 m = Matrix4x4::CreateOrthographic(w, h, zn, zf);
        o.Add("ortho", {w, h, zn, zf}, Elements(m));
      }
  // Collects the matrices to decompose. Two general ones and one that flattens an axis come first;
  // the loop below appends its TRS results.
  std::vector<Matrix4x4> made = {Matrix4x4::CreateFromAxisAngle(Vector3(0.3f, 0.5f, 0.8f), 0.7f),
                                 {0.1f, 0.2f, 0.3f, 0.4f, 1e7f, -1e7f, 1, 3, 0.33f, 0.66f, 0.99f, -2, 5, 6, 7, 8},
                                 {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  for (std::size_t i = 0; i < std::size(qs); ++i) {
    for (const Vector3& s : scales) {
      const Vector3& p = vs[(i * 5 + static_cast<std::size_t>(s.z)) % vs.size()];
      const Matrix4x4 m = Matrix4x4::TRS(p, qs[i], s);
      std::vector<float> in = Cat({p});
      in.insert(in.end(), {qs[i].x, qs[i].y, qs[i].z, qs[i].w, s.x, s.y, s.z});
      o.Add("trs", in, Elements(m));
      made.push_back(m);
    }
    const Matrix3x3 r = Quaternion::QuaternionToMatrix(qs[i]);
    std::vector<float> rows;
    // Written row by row through Get, so the input does not depend on how Matrix3x3 stores its
    // elements.
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) rows.push_back(r.Get(row, col));
    const Vector3 e = Quaternion::MatrixToEuler(r);
    o.Add("toeuler", rows, Cat({e}));
  }
  // Decomposes everything gathered above, including the matrices with mirrored or zero scales.
  for (const Matrix4x4& m : made) {
    Vector3 s, t;
    Quaternion q;
    m.Decompose(s, q, t);
    std::vector<float> got = Cat({s});
    got.insert(got.end(), {q.x, q.y, q.z, q.w, t.x, t.y, t.z});
    o.Add("decompose", Elements(m), got);
  }
  // The Euler bounds: m12 at and next to +-0.999, +-1 and NaN.
  for (float m12 : {0.999f, std::nextafter(0.999f, 0.0f), -0.999f, std::nextafter(-0.999f, 0.0f), 1.0f, -1.0f, kNaN}) {
    // In column-major order the eighth argument is row 1, column 2. The other elements stay fixed,
    // so only m12 decides which side of a bound is taken.
    const Matrix3x3 r(0.6f, 0.0f, -0.8f, 0.8f, 0.1f, 0.6f, 0.0f, m12, 0.3f);  // column-major
    std::vector<float> rows;
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) rows.push_back(r.Get(row, col));
    const Vector3 e = Quaternion::MatrixToEuler(r);
    o.Add("toeuler", rows, Cat({e}));
  }
  o.Check();
}

TEST(VectorMathTest, DoubleSummedDotDiffersFromTheFloatKit) {
  // (1.1, 2.2, 3.3) with itself: the float kit rounds each product and partial sum, the vector kit
  // rounds the exact sum once; they end one unit apart.
  const Vector3 a(1.1f, 2.2f, 3.3f);
  const QvVector3 q(1.1f, 2.2f, 3.3f);
  const float ours = Vector3::Dot(a, a);
  const float kit = QvVector3::dot(q, q);
  // The cast makes each multiplication run in double, where a product of two floats is exact.
  const double exact = 1.1f * static_cast<double>(1.1f) + 2.2f * static_cast<double>(2.2f) + 3.3f * static_cast<double>(3.3f);
  EXPECT_EQ(ours, static_cast<float>(exact));
  // Positive floats are ordered like their bit patterns, so a difference of 1 means neighbouring
  // floats.
  EXPECT_EQ(std::bit_cast<std::int32_t>(ours) - std::bit_cast<std::int32_t>(kit), 1);
}

// Expected values worked out by hand, without the Python reference. EXPECT_EQ stands where the
// result must be exact and EXPECT_NEAR where rounding is allowed.
TEST(VectorMathTest, EdgeCases) {
  // The squared length is 3e-6, below the cut of 1e-5, so Normalize must leave the vector alone.
  // In the next case it is 1e-4 and the result is unit.
  Vector3 small(0.001f, 0.001f, 0.001f);
  small.Normalize();
  EXPECT_TRUE(small.Equals(Vector3(0.001f, 0.001f, 0.001f)));
  EXPECT_TRUE(Vector3::Normalize(Vector3(0.01f, 0, 0)).Equals(Vector3(1, 0, 0)));
  // z differs by about 1e-6, whose square of about 1e-12 is far below the 1e-10 that == allows;
  // the exact Equals still sees it.
  const Vector3 a(1, 2, 3), b(1, 2, 3.000001f);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a.Equals(b));
  // Vector4 and Quaternion get no such tolerance: a small step in one component makes them
  // unequal.
  EXPECT_FALSE(Vector4(1, 2, 3, 4) == Vector4(1, 2, 3, 4.000001f));
  EXPECT_FALSE(Quaternion(0, 0, 0, 1) == Quaternion(0, 0, 0, 1.0000001f));
  EXPECT_EQ(Vector3::Angle({1, 0, 0}, {0, 1, 0}), 90.0f);
  // Exact 0 on axis vectors only: other vectors' normalised dot rounds below 1 on this path.
  for (const Vector3& v : {Vector3(1, 0, 0), Vector3(0, -5, 0), Vector3(0, 0, 2)}) EXPECT_EQ(Vector3::Angle(v, v), 0.0f);
  // Halves go to the even neighbour, so 2.5 goes down and 3.5 goes up.
  EXPECT_EQ(Mathf::Round(2.5f), 2.0f);
  EXPECT_EQ(Mathf::Round(3.5f), 4.0f);
  EXPECT_EQ(Mathf::Sign(0.0f), 1.0f);
  // From 10 to 350 the short way is 20 backwards, not 340 forwards.
  EXPECT_EQ(Mathf::DeltaAngle(10, 350), -20.0f);
  // The short way from 350 to 10 is +20. Half of it gives 360, which is not wrapped back to 0.
  EXPECT_EQ(Mathf::LerpAngle(350, 10, 0.5f), 360.0f);
  EXPECT_EQ(Mathf::Min(std::span<const float>{}), 0.0f);
  // An empty range yields 0 rather than a division by zero.
  EXPECT_EQ(Mathf::InverseLerp(5, 5, 7), 0.0f);
  // The result lies in 0..length for negative input as well, which a plain remainder would leave
  // at -0.5.
  EXPECT_EQ(Mathf::Repeat(-0.5f, 1.0f), 0.5f);
  EXPECT_EQ(Mathf::Gamma(-5.0f, 2.0f, 2.0f), -5.0f);
  EXPECT_NEAR(Mathf::Rad2Deg(Vector3(Mathf::PI, 0, -Mathf::PI / 2)).z, -90.0f, 1e-5f);
  EXPECT_NEAR(Mathf::Deg2Rad(Vector3(180, 0, 0)).x, Mathf::PI, 1e-6f);
  std::uint32_t bytes = 0x100;  // draws 0x101, 0x102, ...: low bytes 01 02 ... 08
  auto gen = [&] { return ++bytes; };
  // The first draw supplies the lowest byte and the eighth the highest; only the low byte of a
  // draw is used.
  EXPECT_EQ(Mathf::RandomToLong(gen), 0x0807060504030201);
  std::uint32_t ff = 0;
  auto all = [&] { return ff | 0xffu; };
  EXPECT_EQ(Mathf::RandomToLong(all), std::numeric_limits<std::int64_t>::max());  // top bit cleared
  // Starts at (9, 9) so that a write by the failing call would be noticed.
  Vector2 hit(9, 9);
  EXPECT_FALSE(Mathf::LineIntersection({0, 0}, {1, 1}, {0, 1}, {1, 2}, hit));  // parallel: untouched
  EXPECT_EQ(hit.x, 9.0f);
  // As endless lines they meet at (3, 3). The segment version below rejects the same points,
  // because the first segment ends at (1, 1).
  EXPECT_TRUE(Mathf::LineIntersection({0, 0}, {1, 1}, {3, 0}, {3, 1}, hit));
  EXPECT_EQ(hit.x, 3.0f);
  EXPECT_FALSE(Mathf::LineSegmentIntersection({0, 0}, {1, 1}, {3, 0}, {3, 1}, hit));
  // A quarter turn about y takes +z to +x.
  const Vector3 turned = Quaternion::Euler(0, 90, 0) * Vector3(0, 0, 1);
  EXPECT_NEAR(turned.x, 1.0f, 1e-6f);
  EXPECT_NEAR(turned.z, 0.0f, 1e-6f);
  const Matrix4x4 trs = Matrix4x4::TRS({10, 0, 0}, Quaternion::Euler(0, 0, 90), {2, 1, 1});
  const Vector3 p = trs.MultiplyPoint3x4({1, 0, 0});  // scaled to (2,0,0), turned to (0,2,0), moved
  EXPECT_NEAR(p.x, 10.0f, 1e-5f);
  EXPECT_NEAR(p.y, 2.0f, 1e-5f);
  const Matrix3x3_2 tr = Matrix3x3_2::TR({3, 4}, {0, 1});
  EXPECT_TRUE(tr == Matrix3x3_2::CreateTranslation({3, 4}));
  EXPECT_TRUE(tr.inverse() == Matrix3x3_2::CreateTranslation({-3, -4}));
  // Writes the named element and reads it through the call operator, which fixes the argument
  // order as row, then column.
  Matrix3x3_2 idx = Matrix3x3_2::identity();
  idx.m10 = 7;
  EXPECT_EQ(idx(1, 0), 7.0f);
  // Matrix3x3_2 ends its text with a separator after the last row, and Matrix4x4 does not.
  EXPECT_EQ(Matrix3x3_2::identity().ToString(), "1, 0, 0; 0, 1, 0; 0, 0, 1; ");
  EXPECT_EQ(Matrix4x4::identity().ToString(), "1, 0, 0, 0; 0, 1, 0, 0; 0, 0, 1, 0; 0, 0, 0, 1");
  // Vector3 is the one with parentheses; Vector2 prints bare components.
  EXPECT_EQ(Vector3(1, 2.5f, -3).ToString(), "(1, 2.5, -3)");
  EXPECT_EQ(Vector2(1, 2).ToString(), "1, 2");
  EXPECT_EQ(Quaternion::identity().ToString(), "(0, 0, 0, 1)");
  // Division by zero stays IEEE.
  EXPECT_EQ((Vector3(1, -1, 0) / 0.0f).x, kInf);
  EXPECT_TRUE(std::isnan((Vector3(1, -1, 0) / 0.0f).z));
  // A round trip through the inverse and the decomposition.
  const Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(10, 20, 30), {2, 3, 4});
  const Matrix4x4 id = m * m.inverse();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(id(r, c), r == c ? 1.0f : 0.0f, 1e-5f);
  Vector3 s, t;
  Quaternion q;
  m.Decompose(s, q, t);
  EXPECT_NEAR(s.x, 2.0f, 1e-5f);
  EXPECT_NEAR(s.z, 4.0f, 1e-5f);
  // The translation has to come back exactly, whereas scale and rotation are allowed some
  // rounding.
  EXPECT_TRUE(t.Equals(Vector3(1, 2, 3)));
  EXPECT_NEAR(Quaternion::Angle(q, Quaternion::Euler(10, 20, 30)), 0.0f, 0.05f);
  const Quaternion look = Quaternion::LookRotation({1, 0, 0});
  const Vector3 fwd = look * Vector3(0, 0, 1);
  EXPECT_NEAR(fwd.x, 1.0f, 1e-6f);
  const Quaternion ft = Quaternion::FromToRotation({1, 0, 0}, {0, 1, 0});
  EXPECT_NEAR((ft * Vector3(1, 0, 0)).y, 1.0f, 1e-6f);
  // By hand: n becomes (0, 1, 0), tg loses its y and becomes (1, 0, 0), and bn loses x and y and
  // becomes (0, 0, 1).
  Vector3 n(0, 3, 0), tg(1, 1, 0), bn(1, 1, 1);
  Vector3::OrthoNormalize(n, tg, bn);
  EXPECT_NEAR(Vector3::Dot(n, tg), 0.0f, 1e-6f);
  EXPECT_NEAR(Vector3::Dot(bn, tg), 0.0f, 1e-6f);
  EXPECT_NEAR(bn.Length(), 1.0f, 1e-6f);
}

// Faults: the identity test looked at 5 of 9 elements.
TEST(VectorMathTest, Matrix3x3_2IdentityLooksAtAllNine) {
  EXPECT_TRUE(Matrix3x3_2::identity().isIdentity());
  // Disturbs one element at a time, so each of the nine must be looked at; the streamed index
  // names the one that was missed.
  for (int i = 0; i < 9; ++i) {
    Matrix3x3_2 m = Matrix3x3_2::identity();
    m[i] += 0.5f;
    EXPECT_FALSE(m.isIdentity()) << i;
  }
}

// Fault: the inverse transform ignored the translation.
TEST(VectorMathTest, InverseTransformPositionUndoesTheTransform) {
  const Matrix3x3_2 m = Matrix3x3_2::TR({3, -4}, Vector2(0.6f, 0.8f));
  const Vector2 p(1.5f, 2.5f);
  // Goes forward and back again; with a translation of (3, -4), ignoring it would put the point
  // far outside the tolerance.
  const Vector2 back = m.InverseTransformPosition(m.TransformPosition(p));
  EXPECT_NEAR(back.x, p.x, 1e-5f);
  EXPECT_NEAR(back.y, p.y, 1e-5f);
  // Without a translation: the transposed linear part (the old result).
  const Matrix3x3_2 r = Matrix3x3_2::CreateForward({0.6f, 0.8f});
  const Vector2 q = r.InverseTransformPosition(p);
  // Uses the first column, m00 and m10, and so the transpose. The products are summed in double
  // and rounded once, as EXPECT_EQ demands identical floats.
  EXPECT_EQ(q.x, static_cast<float>(static_cast<double>(r.m00) * p.x + static_cast<double>(r.m10) * p.y));
  EXPECT_EQ(q.y, static_cast<float>(static_cast<double>(r.m01) * p.x + static_cast<double>(r.m11) * p.y));
}

// Fault: the integer conversions of out-of-range values and NaN were undefined.
TEST(VectorMathTest, IntegerConversionsFollowTheIntRule) {
  constexpr auto i32min = std::numeric_limits<std::int32_t>::min(), i32max = std::numeric_limits<std::int32_t>::max();
  constexpr auto i64min = std::numeric_limits<std::int64_t>::min(), i64max = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(Mathf::RoundToInt(kNaN), 0);
  // 3e9 is above the 32-bit maximum of 2147483647.
  EXPECT_EQ(Mathf::RoundToInt(3e9f), i32max);
  EXPECT_EQ(Mathf::FloorToInt(-3e9f), i32min);
  EXPECT_EQ(Mathf::CeilToInt(kInf), i32min);
  // The double overloads return 64 bits, so the limits here are those of int64.
  EXPECT_EQ(Mathf::FloorToInt(1e300), i64max);
  EXPECT_EQ(Mathf::CeilToInt(-1e300), i64min);
  EXPECT_EQ(Mathf::FloorToInt(std::nan("")), 0);
  EXPECT_EQ(Mathf::CeilToInt(static_cast<double>(kInf)), i64min);
  EXPECT_EQ(Mathf::FloorToInt(-2.5), -3);
  // The literal is 2^53 + 1, which a double can't hold. It is already rounded to 2^53 before the
  // call.
  EXPECT_EQ(Mathf::CeilToInt(9007199254740993.0), 9007199254740992);
  // The unsigned conversion stops at 0 for negative input and at the 64-bit maximum for large
  // input.
  EXPECT_EQ(Mathf::FloorToULong(-1.0), 0u);
  EXPECT_EQ(Mathf::FloorToULong(std::nan("")), 0u);
  EXPECT_EQ(Mathf::FloorToULong(1e30), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(Mathf::FloorToULong(12345.9), 12345u);
}

// Fault points on bad indices and impossible look rotations.
TEST(VectorMathTest, IndexersAndLookRotationFail) {
  Vector2 v(1, 2);
  EXPECT_EQ(v[1], 2.0f);
  // Written as try and catch because the message is checked as well; ADD_FAILURE reports a call
  // that did not throw.
  try {
    (void)v[2];
    ADD_FAILURE();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "Invalid Vector2 index!");
  }
  Matrix4x4 m;
  // One past the end and one before the start, so both bounds are tested.
  EXPECT_THROW(m[16], std::out_of_range);
  EXPECT_THROW(m[-1], std::out_of_range);
  Matrix3x3_2 n;
  EXPECT_THROW(n[9], std::out_of_range);
  Matrix3x3 k;
  EXPECT_THROW(k[9], std::out_of_range);
  try {
    // A zero direction can't define a rotation, and this form reports it by throwing.
    Quaternion::LookRotation({0, 0, 0});
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Look fail!");
  }
  Quaternion q;
  // Here the direction is parallel to up. This form returns false instead of throwing, so callers
  // must look at the result.
  EXPECT_FALSE(Quaternion::LookRotationToQuaternion({0, 1, 0}, {0, 1, 0}, q));
  Matrix3x3 out;
  EXPECT_FALSE(Matrix3x3::LookRotationToMatrix({0, 0, 0}, {0, 1, 0}, out));
  // A failed call still leaves a usable value behind: the output is the identity.
  EXPECT_EQ(out.Data, Matrix3x3::identity().Data);
}

}  // namespace
