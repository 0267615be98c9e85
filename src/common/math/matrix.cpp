/*
 * Builds, combines, inverts and prints the matrix types, leaving the short accessors and the hot
 * multiply and transform paths to the header. Element loops go through operator[], which for the
 * two row-major types looks the member up in a pointer table and for Matrix3x3 indexes its array.
 * The builders fill a fresh matrix and return it, so composites such as TRS are products of
 * simpler builders. Determinants and inverses share one 3x3 determinant helper that works in
 * double, and text and hash output share two small row and sum helpers. Nothing here keeps state
 * between calls.
 */
#include "common/math/matrix.h"

#include <cmath>

#include "common/math/mathf.h"
#include "common/math/quaternion.h"

namespace Tarsk {

namespace {
// Maps a flat index to a member, row by row, so that index row * 4 + col lands on the right
// element: index 6 is row 1, column 2, m12. The order of the entries must match the accessors in
// the header.
constexpr float Matrix4x4::*kM4[16] = {
    &Matrix4x4::m00, &Matrix4x4::m01, &Matrix4x4::m02, &Matrix4x4::m03, &Matrix4x4::m10, &Matrix4x4::m11,
    &Matrix4x4::m12, &Matrix4x4::m13, &Matrix4x4::m20, &Matrix4x4::m21, &Matrix4x4::m22, &Matrix4x4::m23,
    &Matrix4x4::m30, &Matrix4x4::m31, &Matrix4x4::m32, &Matrix4x4::m33};
constexpr float Matrix3x3_2::*kM3[9] = {&Matrix3x3_2::m00, &Matrix3x3_2::m01, &Matrix3x3_2::m02,
                                        &Matrix3x3_2::m10, &Matrix3x3_2::m11, &Matrix3x3_2::m12,
                                        &Matrix3x3_2::m20, &Matrix3x3_2::m21, &Matrix3x3_2::m22};

// Sums the element hashes in unsigned arithmetic, where overflow wraps by definition, and converts
// back at the end. A sum ignores position, so a matrix and its transpose get the same hash.
std::int32_t HashOf(const float* v, int n) {
  std::uint32_t h = 0;
  for (int i = 0; i < n; ++i) h += static_cast<std::uint32_t>(FloatText::Hash(v[i]));
  return static_cast<std::int32_t>(h);
}

// Writes the elements with ", " between them, and "; " after the row unless it is the last one.
void AppendRow(std::string& s, const float* v, int n, bool last) {
  for (int i = 0; i < n; ++i) {
    if (i) s += ", ";
    FloatText::Append(s, v[i]);
  }
  if (!last) s += "; ";
}
}  // namespace

// The check comes before the table lookup, because the table has exactly 16 entries and a negative
// index would read in front of it.
float& Matrix4x4::operator[](int index) {
  if (index < 0 || index > 15) throw std::out_of_range("Matrix4x4 index must be 0..15");
  return this->*kM4[index];
}
void Matrix4x4::SetRow(int i, const Vector4& v) {
  (*this)(i, 0) = v.x, (*this)(i, 1) = v.y, (*this)(i, 2) = v.z, (*this)(i, 3) = v.w;
}
void Matrix4x4::SetColumn(int i, const Vector4& v) {
  (*this)(0, i) = v.x, (*this)(1, i) = v.y, (*this)(2, i) = v.z, (*this)(3, i) = v.w;
}

// The offset sits in column 3, where a column vector with w = 1 picks it up and one with w = 0
// does not.
Matrix4x4 Matrix4x4::CreateTranslation(const Vector3& p) {
  Matrix4x4 m = identity();
  m.m03 = p.x, m.m13 = p.y, m.m23 = p.z;
  return m;
}
Matrix4x4 Matrix4x4::CreateScale(const Vector3& s) {
  // A default matrix is all zeros, so only the diagonal has to be written.
  Matrix4x4 m;
  m.m00 = s.x, m.m11 = s.y, m.m22 = s.z, m.m33 = 1;
  return m;
}
// With column vectors the rightmost factor acts first: a point is scaled, then rotated, then
// moved. Another order would scale or rotate the offset as well.
Matrix4x4 Matrix4x4::TRS(const Vector3& pos, const Quaternion& q, const Vector3& s) {
  return CreateTranslation(pos) * CreateFromQuaternion(q) * CreateScale(s);
}
// Expects a unit quaternion, since no length is divided out. For a quarter turn about z, z and w
// are both about 0.7071, so z2 and zw are about 0.5; this gives m00 = 0, m01 = -1, m10 = 1, m11 =
// 0, which takes +x to +y.
Matrix4x4 Matrix4x4::CreateFromQuaternion(const Quaternion& q) {
  const float x2 = q.x * q.x, y2 = q.y * q.y, z2 = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float xw = q.x * q.w, yw = q.y * q.w, zw = q.z * q.w;
  Matrix4x4 m;
  m.m00 = 1.0f - 2.0f * (y2 + z2), m.m01 = 2.0f * (xy - zw), m.m02 = 2.0f * (xz + yw);
  m.m10 = 2.0f * (xy + zw), m.m11 = 1.0f - 2.0f * (x2 + z2), m.m12 = 2.0f * (yz - xw);
  m.m20 = 2.0f * (xz - yw), m.m21 = 2.0f * (yz + xw), m.m22 = 1.0f - 2.0f * (x2 + y2);
  m.m33 = 1.0f;
  return m;
}
Matrix4x4 Matrix4x4::CreateFromYawPitchRoll(float yaw, float pitch, float roll) {
  return CreateFromQuaternion(Quaternion::CreateFromYawPitchRoll(yaw, pitch, roll));
}
// A positive angle turns +y towards +z.
Matrix4x4 Matrix4x4::CreateRotationX(float a) {
  const float c = Mathf::Cos(a), s = Mathf::Sin(a);
  Matrix4x4 m = identity();
  m.m11 = c, m.m12 = -s, m.m21 = s, m.m22 = c;
  return m;
}
// The sines have the opposite placement to the X and Z versions: a positive angle turns +z towards
// +x.
Matrix4x4 Matrix4x4::CreateRotationY(float a) {
  const float c = Mathf::Cos(a), s = Mathf::Sin(a);
  Matrix4x4 m = identity();
  m.m00 = c, m.m02 = s, m.m20 = -s, m.m22 = c;
  return m;
}
// A positive angle turns +x towards +y.
Matrix4x4 Matrix4x4::CreateRotationZ(float a) {
  const float c = Mathf::Cos(a), s = Mathf::Sin(a);
  Matrix4x4 m = identity();
  m.m00 = c, m.m01 = -s, m.m10 = s, m.m11 = c;
  return m;
}
// Rodrigues' rotation formula. The axis must have unit length, as it is used unscaled; with a zero
// axis the upper 3x3 part shrinks to the cosine on its diagonal, which is no rotation.
Matrix4x4 Matrix4x4::CreateFromAxisAngle(const Vector3& axis, float angle) {
  const float c = Mathf::Cos(angle), s = Mathf::Sin(angle), t = 1.0f - c;
  const float x = axis.x, y = axis.y, z = axis.z;
  Matrix4x4 m;
  m.m00 = x * x + (1.0f - x * x) * c, m.m01 = x * y * t - z * s, m.m02 = x * z * t + y * s;
  m.m10 = x * y * t + z * s, m.m11 = y * y + (1.0f - y * y) * c, m.m12 = y * z * t - x * s;
  m.m20 = x * z * t - y * s, m.m21 = y * z * t + x * s, m.m22 = z * z + (1.0f - z * z) * c;
  m.m33 = 1.0f;
  return m;
}
// Maps view space looking down -z to depth 0..1. With zNear 1 and zFar 3, m22 and m23 are both
// -0.5, so z = -1 gives 0 and z = -3 gives 1. Width and height must not be zero, and zNear must
// differ from zFar, or the divisions have no finite result.
Matrix4x4 Matrix4x4::CreateOrthographic(float width, float height, float zNear, float zFar) {
  Matrix4x4 m;
  m.m00 = 2.0f / width, m.m11 = 2.0f / height, m.m22 = 1.0f / (zNear - zFar), m.m23 = zNear / (zNear - zFar);
  m.m33 = 1.0f;
  return m;
}
// Builds the view matrix directly as the inverse of a rigid camera transform: the camera axes
// become rows, and each offset is minus the position measured along that axis.
Matrix4x4 Matrix4x4::CreateLookAt(const Vector3& position, const Vector3& target, const Vector3& up) {
  // z points from the target back to the camera, so the view looks along -z, as CreateOrthographic
  // expects. The position must differ from the target.
  const Vector3 z = Vector3::Normalize(position - target);
  // up must not be parallel to z, since their cross product would then be zero and give x no
  // direction.
  const Vector3 x = Vector3::Normalize(Vector3::Cross(up, z));
  // No normalization is needed, as z and x are already perpendicular unit vectors.
  const Vector3 y = Vector3::Cross(z, x);
  return {x.x, x.y, x.z, -Vector3::Dot(x, position), y.x, y.y, y.z, -Vector3::Dot(y, position),
          z.x, z.y, z.z, -Vector3::Dot(z, position), 0, 0, 0, 1};
}

// Splits the matrix by Gram-Schmidt on its first three columns. Shear is dropped, because only the
// part of each column along its own axis becomes scale, and the bottom row is not read.
void Matrix4x4::Decompose(Vector3& scale, Quaternion& rotation, Vector3& translation) const {
  const Vector3 c0(m00, m10, m20), c1(m01, m11, m21), c2(m02, m12, m22);
  Vector3 a0 = Vector3::Normalize(c0);
  Vector3 a1 = Vector3::Normalize(c1 - a0 * Vector3::Dot(a0, c1));
  Vector3 a2 = Vector3::Normalize(c2 - a0 * Vector3::Dot(a0, c2) - a1 * Vector3::Dot(a1, c2));
  // A mirrored basis cannot be a rotation, so negating the three axes makes it right-handed and
  // moves the mirror into the scale. For diagonal (-1, 1, 1) the axes become (1,0,0), (0,-1,0),
  // (0,0,-1) and the scale (-1, -1, -1): the product is the same matrix, but the scale signs
  // differ from those put in.
  if (Vector3::Dot(Vector3::Cross(a0, a1), a2) < 0.0f) a0 = -a0, a1 = -a1, a2 = -a2;
  scale = {Vector3::Dot(a0, c0), Vector3::Dot(a1, c1), Vector3::Dot(a2, c2)};
  Matrix4x4 r = identity();
  r.right(a0);
  r.up(a1);
  r.back(a2);
  rotation = Quaternion::CreateFromRotationMatrix(r);
  translation = {m03, m13, m23};
}

Matrix4x4 Matrix4x4::Transpose(const Matrix4x4& m) {
  return {m.m00, m.m10, m.m20, m.m30, m.m01, m.m11, m.m21, m.m31,
          m.m02, m.m12, m.m22, m.m32, m.m03, m.m13, m.m23, m.m33};
}

namespace {
// Cofactor expansion along the first row, in double.
double Det3(double a, double b, double c, double d, double e, double f, double g, double h, double i) {
  return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}
}  // namespace

// Expands along the first row with signs + - + -, staying in double until the single rounding at
// the end.
float Matrix4x4::Determinant() const {
  const Matrix4x4& m = *this;
  const double d = m.m00 * Det3(m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33) -
                   m.m01 * Det3(m.m10, m.m12, m.m13, m.m20, m.m22, m.m23, m.m30, m.m32, m.m33) +
                   m.m02 * Det3(m.m10, m.m11, m.m13, m.m20, m.m21, m.m23, m.m30, m.m31, m.m33) -
                   m.m03 * Det3(m.m10, m.m11, m.m12, m.m20, m.m21, m.m22, m.m30, m.m31, m.m32);
  return static_cast<float>(d);
}

Matrix4x4 Matrix4x4::Invert(const Matrix4x4& m) {
  double a[4][4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) a[r][c] = m(r, c);
  // Collects the nine elements left after dropping one row and one column, in row order, which is
  // the order Det3 takes them.
  auto minor = [&](int skipR, int skipC) {
    double v[9];
    int k = 0;
    for (int r = 0; r < 4; ++r) {
      if (r == skipR) continue;
      for (int c = 0; c < 4; ++c) {
        if (c == skipC) continue;
        v[k++] = a[r][c];
      }
    }
    return Det3(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
  };
  double cof[4][4];
  double det = 0;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) cof[r][c] = ((r + c) % 2 ? -1.0 : 1.0) * minor(r, c);
  // Row 0 of the cofactors already holds what the determinant needs, so it is not computed again.
  for (int c = 0; c < 4; ++c) det += a[0][c] * cof[0][c];
  Matrix4x4 out;
  // The indices of cof are swapped because the adjugate is the transposed cofactor matrix. For
  // diagonal (2, 1, 1, 1) the determinant is 2 and cof[0][0] is 1, so out(0, 0) is 0.5.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out(r, c) = static_cast<float>(cof[c][r] / det);
  return out;
}

// Each element is read from both inputs before it is written, so r may be a or b.
void Matrix4x4::Add(const Matrix4x4& a, const Matrix4x4& b, Matrix4x4& r) {
  for (int i = 0; i < 16; ++i) r[i] = a[i] + b[i];
}
void Matrix4x4::Sub(const Matrix4x4& a, const Matrix4x4& b, Matrix4x4& r) {
  for (int i = 0; i < 16; ++i) r[i] = a[i] - b[i];
}
Matrix4x4 Matrix4x4::operator-() const {
  Matrix4x4 r;
  for (int i = 0; i < 16; ++i) r[i] = -(*this)[i];
  return r;
}
void Matrix4x4::TransformVector4(const Matrix4x4& m, const Vector4& v, Vector4& r) {
  // Copying v first lets r be the same vector. The resulting w is returned as computed, with no
  // divide by it.
  const double x = v.x, y = v.y, z = v.z, w = v.w;
  r = {static_cast<float>(m.m00 * x + m.m01 * y + m.m02 * z + m.m03 * w),
       static_cast<float>(m.m10 * x + m.m11 * y + m.m12 * z + m.m13 * w),
       static_cast<float>(m.m20 * x + m.m21 * y + m.m22 * z + m.m23 * w),
       static_cast<float>(m.m30 * x + m.m31 * y + m.m32 * z + m.m33 * w)};
}
std::string Matrix4x4::ToString() const {
  std::string s;
  for (int r = 0; r < 4; ++r) {
    const float v[] = {(*this)(r, 0), (*this)(r, 1), (*this)(r, 2), (*this)(r, 3)};
    AppendRow(s, v, 4, r == 3);
  }
  return s;
}
// Exact comparison without a tolerance: 0 equals -0, and a NaN element makes a matrix unequal even
// to itself.
bool Matrix4x4::operator==(const Matrix4x4& o) const {
  for (int i = 0; i < 16; ++i)
    if (!((*this)[i] == o[i])) return false;
  return true;
}
std::int32_t Matrix4x4::GetHashCode() const {
  float v[16];
  for (int i = 0; i < 16; ++i) v[i] = (*this)[i];
  return HashOf(v, 16);
}

float& Matrix3x3::operator[](int index) {
  if (index < 0 || index > 8) throw std::out_of_range("Matrix3x3 index must be 0..8");
  return Data[static_cast<std::size_t>(index)];
}
// Stores the three vectors as columns, as given; nothing checks that they are perpendicular or of
// unit length.
void Matrix3x3::SetOrthoNormalBasis(const Vector3& inX, const Vector3& inY, const Vector3& inZ) {
  Set(0, 0, inX.x), Set(1, 0, inX.y), Set(2, 0, inX.z);
  Set(0, 1, inY.x), Set(1, 1, inY.y), Set(2, 1, inY.z);
  Set(0, 2, inZ.x), Set(1, 2, inZ.y), Set(2, 2, inZ.z);
}
float Matrix3x3::GetDeterminant() const {
  return static_cast<float>(Det3(Get(0, 0), Get(0, 1), Get(0, 2), Get(1, 0), Get(1, 1), Get(1, 2), Get(2, 0),
                                 Get(2, 1), Get(2, 2)));
}
// Builds a rotation whose z axis is the view direction, unlike CreateLookAt, where z points away
// from the target. upVec need not be unit or perpendicular, because y is derived again from z and
// x. View (0,0,2) with up (0,1,0) gives z = (0,0,1), x = (1,0,0), y = (0,1,0).
bool Matrix3x3::LookRotationToMatrix(const Vector3& viewVec, const Vector3& upVec, Matrix3x3& m) {
  // Set before the checks so that each early return leaves the identity in m.
  m = identity();
  const float zl = viewVec.Length();
  if (zl < Vector3::epsilon) return false;
  const Vector3 z = viewVec / zl;
  const Vector3 xr = Vector3::Cross(upVec, z);
  const float xl = xr.Length();
  // The cross product is short when up is nearly parallel to the view, or is itself very short.
  if (xl < Vector3::epsilon) return false;
  const Vector3 x = xr / xl;
  const Vector3 y = Vector3::Cross(z, x);
  if (!Mathf::CompareApproximate(y.Length(), 1.0f, Mathf::CompareEpsilon)) return false;
  m.SetOrthoNormalBasis(x, y, z);
  return true;
}

float& Matrix3x3_2::operator[](int index) {
  if (index < 0 || index > 8) throw std::out_of_range("Matrix3x3_2 index must be 0..8");
  return this->*kM3[index];
}
// Returns the transposed cofactors, which equal the inverse only when the determinant is 1.
// Diagonal (2, 2, 1) has determinant 4 and gives (2, 2, 4), four times its inverse.
Matrix3x3_2 Matrix3x3_2::Invert(const Matrix3x3_2& m) {
  auto f = [](double v) { return static_cast<float>(v); };
  const double a = m.m00, b = m.m01, c = m.m02, d = m.m10, e = m.m11, g = m.m12, h = m.m20, i = m.m21, k = m.m22;
  return {f(e * k - g * i), f(c * i - b * k), f(b * g - c * e),
          f(g * h - d * k), f(a * k - c * h), f(c * d - a * g),
          f(d * i - e * h), f(b * h - a * i), f(a * e - b * d)};
}
void Matrix3x3_2::Add(const Matrix3x3_2& a, const Matrix3x3_2& b, Matrix3x3_2& r) {
  for (int i = 0; i < 9; ++i) r[i] = a[i] + b[i];
}
void Matrix3x3_2::Sub(const Matrix3x3_2& a, const Matrix3x3_2& b, Matrix3x3_2& r) {
  for (int i = 0; i < 9; ++i) r[i] = a[i] - b[i];
}
void Matrix3x3_2::Multiply(const Matrix3x3_2& a, const Matrix3x3_2& b, Matrix3x3_2& r) {
  // The product is gathered in a local because r may be a or b, whose elements are still needed
  // for later rows.
  Matrix3x3_2 out;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += static_cast<double>(a(i, k)) * static_cast<double>(b(k, j));
      out(i, j) = static_cast<float>(s);
    }
  }
  r = out;
}
Matrix3x3_2 Matrix3x3_2::operator-() const {
  Matrix3x3_2 r;
  for (int i = 0; i < 9; ++i) r[i] = -(*this)[i];
  return r;
}
// Uses the full 3x3 matrix, so d.z weighs the translation column: z = 0 leaves it out and z = 1
// adds it once.
void Matrix3x3_2::TransformDirection(const Matrix3x3_2& m, const Vector3& d, Vector3& r) {
  const double x = d.x, y = d.y, z = d.z;
  r = {static_cast<float>(m.m00 * x + m.m01 * y + m.m02 * z), static_cast<float>(m.m10 * x + m.m11 * y + m.m12 * z),
       static_cast<float>(m.m20 * x + m.m21 * y + m.m22 * z)};
}
std::string Matrix3x3_2::ToString() const {
  std::string s;
  for (int r = 0; r < 3; ++r) {
    const float v[] = {(*this)(r, 0), (*this)(r, 1), (*this)(r, 2)};
    // last is false for every row, so this text ends with "; ", while that of Matrix4x4 does not.
    AppendRow(s, v, 3, false);
  }
  return s;
}
bool Matrix3x3_2::operator==(const Matrix3x3_2& o) const {
  for (int i = 0; i < 9; ++i)
    if (!((*this)[i] == o[i])) return false;
  return true;
}
std::int32_t Matrix3x3_2::GetHashCode() const {
  float v[9];
  for (int i = 0; i < 9; ++i) v[i] = (*this)[i];
  return HashOf(v, 9);
}

}  // namespace Tarsk
