/*
 * Provides the matrix value types used to place, turn and project things in 3D and 2D. Indexed
 * access runs through a bounds-checked operator[], while the transforms and the 4x4 product use
 * the members directly. Many operations come in pairs, one returning its result and one writing it
 * to a reference r, with one of the pair forwarding to the other. The 4x4 product picks an AVX or
 * a portable routine at run time, and both must keep the same order of additions. In the 4x4 type
 * the axis accessors treat -z as forward.
 */
#pragma once
// Matrices of the vector kit. Matrix4x4 and Matrix3x3_2 are row-major (mRC: row R, column C) and
// transform column vectors; Matrix3x3 stores its nine floats column-major. Products and transforms
// sum exact float products in double and round each element once. No operation allocates.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/math/vector.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// Limited to x86-64 with GCC or Clang, because the AVX path depends on their target attribute and
// CPU test builtin.
#define TARSK_MATRIX_AVX 1
#endif

namespace Tarsk {

// A declaration is enough, since Quaternion is used here only by reference; code that needs its
// members must include its own header.
struct Quaternion;

// A 4x4 transform whose first three columns hold the scaled axes and whose fourth holds the
// translation. Products read right to left: in a * b, b acts on the vector first.
struct Matrix4x4 {
  // The order of these members is part of the contract: MultiplyAvx loads and stores four floats
  // starting at the first member of each row, so the members of a row must stay adjacent and in
  // column order.
  float m00 = 0, m01 = 0, m02 = 0, m03 = 0;
  float m10 = 0, m11 = 0, m12 = 0, m13 = 0;
  float m20 = 0, m21 = 0, m22 = 0, m23 = 0;
  float m30 = 0, m31 = 0, m32 = 0, m33 = 0;

  // Gives the zero matrix, not the identity. Several builders rely on this and write only the
  // non-zero elements.
  constexpr Matrix4x4() = default;
  // Arguments are in reading order, one row after another, so a translation goes in the 4th, 8th
  // and 12th.
  constexpr Matrix4x4(float a00, float a01, float a02, float a03, float a10, float a11, float a12, float a13,
                      float a20, float a21, float a22, float a23, float a30, float a31, float a32, float a33)
      : m00(a00), m01(a01), m02(a02), m03(a03), m10(a10), m11(a11), m12(a12), m13(a13),
        m20(a20), m21(a21), m22(a22), m23(a23), m30(a30), m31(a31), m32(a32), m33(a33) {}
  static constexpr Matrix4x4 identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

  // Element index 0..15 in declaration order; std::out_of_range outside.
  float& operator[](int index);
  // Reuses the checked lookup of the non-const overload. The cast does no harm to constness
  // because the element is only read and returned by value.
  float operator[](int index) const { return const_cast<Matrix4x4&>(*this)[index]; }
  // Flattens row and column, so (1, 2) becomes index 6, m12. The range check sees only the
  // combined index: (0, 5) is index 5 and reaches m11 instead of throwing.
  float& operator()(int row, int col) { return (*this)[row * 4 + col]; }
  float operator()(int row, int col) const { return (*this)[row * 4 + col]; }

  Vector4 GetRow(int i) const { return {(*this)(i, 0), (*this)(i, 1), (*this)(i, 2), (*this)(i, 3)}; }
  void SetRow(int i, const Vector4& v);
  // Column 3 holds the translation in x, y, z, and columns 0 to 2 hold the axes.
  Vector4 GetColumn(int i) const { return {(*this)(0, i), (*this)(1, i), (*this)(2, i), (*this)(3, i)}; }
  void SetColumn(int i, const Vector4& v);
  // The axes are the upper three elements of columns 0, 1 and 2, that is, where the matrix sends
  // the unit x, y and z vectors. They carry any scale and are not normalized.
  Vector3 right() const { return {m00, m10, m20}; }
  Vector3 up() const { return {m01, m11, m21}; }
  Vector3 back() const { return {m02, m12, m22}; }
  Vector3 left() const { return -right(); }
  Vector3 down() const { return -up(); }
  // Forward is the negated z axis: for the identity it is (0, 0, -1), in line with CreateLookAt.
  Vector3 forward() const { return -back(); }
  // The axis setters overwrite three elements of one column and leave the bottom row and the
  // translation alone. They do not keep the axes perpendicular; that is up to the caller.
  void right(const Vector3& v) { m00 = v.x, m10 = v.y, m20 = v.z; }
  void up(const Vector3& v) { m01 = v.x, m11 = v.y, m21 = v.z; }
  void back(const Vector3& v) { m02 = v.x, m12 = v.y, m22 = v.z; }
  // Stores the negated vector, so that left() reads back the value that was set.
  void left(const Vector3& v) { right(-v); }
  void down(const Vector3& v) { up(-v); }
  void forward(const Vector3& v) { back(-v); }

  static Matrix4x4 CreateTranslation(const Vector3& p);
  // The overloads with an r parameter replace the whole matrix, whatever it held before.
  static void CreateTranslation(const Vector3& p, Matrix4x4& r) { r = CreateTranslation(p); }
  static Matrix4x4 CreateScale(const Vector3& s);
  static void CreateScale(const Vector3& s, Matrix4x4& r) { r = CreateScale(s); }
  static Matrix4x4 Scale(const Vector3& s) { return CreateScale(s); }
  static Matrix4x4 TRS(const Vector3& pos, const Quaternion& q, const Vector3& s);
  static Matrix4x4 CreateFromQuaternion(const Quaternion& q);
  static void CreateFromQuaternion(const Quaternion& q, Matrix4x4& r) { r = CreateFromQuaternion(q); }
  static Matrix4x4 CreateFromYawPitchRoll(float yaw, float pitch, float roll);
  static void CreateFromYawPitchRoll(float yaw, float pitch, float roll, Matrix4x4& r) {
    r = CreateFromYawPitchRoll(yaw, pitch, roll);
  }
  static Matrix4x4 CreateRotationX(float a);
  static void CreateRotationX(float a, Matrix4x4& r) { r = CreateRotationX(a); }
  static Matrix4x4 CreateRotationY(float a);
  static void CreateRotationY(float a, Matrix4x4& r) { r = CreateRotationY(a); }
  static Matrix4x4 CreateRotationZ(float a);
  static void CreateRotationZ(float a, Matrix4x4& r) { r = CreateRotationZ(a); }
  static Matrix4x4 CreateFromAxisAngle(const Vector3& axis, float angle);
  static void CreateFromAxisAngle(const Vector3& axis, float angle, Matrix4x4& r) { r = CreateFromAxisAngle(axis, angle); }
  static Matrix4x4 CreateOrthographic(float width, float height, float zNear, float zFar);
  static void CreateOrthographic(float width, float height, float zNear, float zFar, Matrix4x4& r) {
    r = CreateOrthographic(width, height, zNear, zFar);
  }
  static Matrix4x4 CreateLookAt(const Vector3& position, const Vector3& target, const Vector3& up);
  static void CreateLookAt(const Vector3& position, const Vector3& target, const Vector3& up, Matrix4x4& r) {
    r = CreateLookAt(position, target, up);
  }
  // Recovers the parts that TRS takes. Feeding them back to TRS reproduces the matrix, up to
  // rounding, when the scale has no zero, there is no shear and the bottom row is 0, 0, 0, 1.
  void Decompose(Vector3& scale, Quaternion& rotation, Vector3& translation) const;

  static Matrix4x4 Transpose(const Matrix4x4& m);
  // r may be m itself, because the transposed copy is complete before it is assigned.
  static void Transpose(const Matrix4x4& m, Matrix4x4& r) { r = Transpose(m); }
  float Determinant() const;
  // The adjugate divided by the determinant (a singular matrix gives infinities or NaN).
  static Matrix4x4 Invert(const Matrix4x4& m);
  // r may be m here too, as the inverse is built in a separate matrix.
  static void Invert(const Matrix4x4& m, Matrix4x4& r) { r = Invert(m); }
  Matrix4x4 inverse() const { return Invert(*this); }
  // Not fixed by the kit's contract: exact comparison with the identity.
  bool isIdentity() const { return *this == identity(); }

  static void Add(const Matrix4x4& a, const Matrix4x4& b, Matrix4x4& r);
  static void Sub(const Matrix4x4& a, const Matrix4x4& b, Matrix4x4& r);
  // Each element: four exact products summed in double, rounded once. r may alias a or b.
  // Where the processor has AVX the same double operations run four columns per register: the
  // results are the same bits on either path.
  static void Multiply(const Matrix4x4& a, const Matrix4x4& b, Matrix4x4& r) {
#if defined(TARSK_MATRIX_AVX)
    // Decided by a flag read on each call, so one build runs on processors with and without AVX.
    if (HasAvx) return MultiplyAvx(a, b, r);
#endif
    MultiplyPortable(a, b, r);
  }
  // The product without AVX (SSE2 where there is SSE2).
  static void MultiplyPortable(const Matrix4x4& a, const Matrix4x4& b, Matrix4x4& r) {
    // Both in double (exact); each element accumulated left to right over k = 0..3.
    const double bd[4][4] = {{b.m00, b.m01, b.m02, b.m03}, {b.m10, b.m11, b.m12, b.m13},
                             {b.m20, b.m21, b.m22, b.m23}, {b.m30, b.m31, b.m32, b.m33}};
    // a stays in float because each element is widened when it is used, while b is widened once up
    // front since every row of the result needs the whole of it.
    const float ar[4][4] = {{a.m00, a.m01, a.m02, a.m03}, {a.m10, a.m11, a.m12, a.m13},
                            {a.m20, a.m21, a.m22, a.m23}, {a.m30, a.m31, a.m32, a.m33}};
    float out[4][4];
    for (int i = 0; i < 4; ++i) {
#if defined(__SSE2__)
      // Two columns per register; the same operations in the same order as the scalar form.
      __m128d lo = _mm_mul_pd(_mm_set1_pd(ar[i][0]), _mm_loadu_pd(&bd[0][0]));
      // lo holds columns 0 and 1 of the result row, hi columns 2 and 3.
      __m128d hi = _mm_mul_pd(_mm_set1_pd(ar[i][0]), _mm_loadu_pd(&bd[0][2]));
      // Row i of the result is the sum over k of a(i, k) times row k of b. The k = 0 product seeds
      // the sum instead of a zero, as in the AVX routine; starting from zero could turn a -0
      // result into +0 on one path only.
      for (int k = 1; k < 4; ++k) {
        const __m128d aik = _mm_set1_pd(ar[i][k]);
        lo = _mm_add_pd(lo, _mm_mul_pd(aik, _mm_loadu_pd(&bd[k][0])));
        hi = _mm_add_pd(hi, _mm_mul_pd(aik, _mm_loadu_pd(&bd[k][2])));
      }
      // Each conversion leaves two floats in the lower half of its register, and the move joins
      // the halves into columns 0, 1, 2, 3.
      _mm_storeu_ps(out[i], _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)));
#else
      double acc[4];
      // The cast widens before multiplying. Two 24-bit float significands need at most 48 bits,
      // which fit in the 53 of a double, so the product is exact.
      for (int j = 0; j < 4; ++j) acc[j] = static_cast<double>(ar[i][0]) * bd[0][j];
      for (int k = 1; k < 4; ++k)
        for (int j = 0; j < 4; ++j) acc[j] += static_cast<double>(ar[i][k]) * bd[k][j];
      // The only narrowing back to float; rounding inside the loop instead would change the low
      // bits.
      for (int j = 0; j < 4; ++j) out[i][j] = static_cast<float>(acc[j]);
#endif
    }
    // r is written once the whole product is in out, which is what allows it to be a or b.
    r = {out[0][0], out[0][1], out[0][2], out[0][3], out[1][0], out[1][1], out[1][2], out[1][3],
         out[2][0], out[2][1], out[2][2], out[2][3], out[3][0], out[3][1], out[3][2], out[3][3]};
  }
#if defined(TARSK_MATRIX_AVX)
  // Set once during static initialization. A product computed by an initializer that runs earlier
  // sees the zero value, false, and takes the portable path, which gives the same result.
  static inline const bool HasAvx = __builtin_cpu_supports("avx");
  // a as doubles in memory, so that each of its elements is spread over a register by a load.
  __attribute__((target("avx"))) static void MultiplyAvx(const Matrix4x4& a, const Matrix4x4& b, Matrix4x4& r) {
    // Row i of a starts at ad + 4 * i. The unaligned loads and stores are needed because neither
    // this array nor the float members promise more than their natural alignment.
    double ad[16];
    _mm256_storeu_pd(ad, _mm256_cvtps_pd(_mm_loadu_ps(&a.m00)));
    _mm256_storeu_pd(ad + 4, _mm256_cvtps_pd(_mm_loadu_ps(&a.m10)));
    _mm256_storeu_pd(ad + 8, _mm256_cvtps_pd(_mm_loadu_ps(&a.m20)));
    _mm256_storeu_pd(ad + 12, _mm256_cvtps_pd(_mm_loadu_ps(&a.m30)));
    // Each register holds one row of b as four doubles, ready to be scaled by a single element of
    // a.
    const __m256d b0 = _mm256_cvtps_pd(_mm_loadu_ps(&b.m00)), b1 = _mm256_cvtps_pd(_mm_loadu_ps(&b.m10));
    const __m256d b2 = _mm256_cvtps_pd(_mm_loadu_ps(&b.m20)), b3 = _mm256_cvtps_pd(_mm_loadu_ps(&b.m30));
    __m128 out[4];
    for (int i = 0; i < 4; ++i) {
      const double* ai = ad + 4 * i;
      // The additions must run in the order k = 0, 1, 2, 3, as in MultiplyPortable. Double
      // addition is not associative, so regrouping them could change the last bit and make results
      // depend on the processor.
      __m256d acc = _mm256_mul_pd(_mm256_broadcast_sd(ai), b0);
      acc = _mm256_add_pd(acc, _mm256_mul_pd(_mm256_broadcast_sd(ai + 1), b1));
      acc = _mm256_add_pd(acc, _mm256_mul_pd(_mm256_broadcast_sd(ai + 2), b2));
      acc = _mm256_add_pd(acc, _mm256_mul_pd(_mm256_broadcast_sd(ai + 3), b3));
      // Rounds the four finished sums of the row to float together.
      out[i] = _mm256_cvtpd_ps(acc);
    }
    // Written only now: r may alias a or b.
    _mm_storeu_ps(&r.m00, out[0]);
    _mm_storeu_ps(&r.m10, out[1]);
    _mm_storeu_ps(&r.m20, out[2]);
    _mm_storeu_ps(&r.m30, out[3]);
  }
#endif
  static Matrix4x4 Multiply(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 r;
    Multiply(a, b, r);
    return r;
  }
  Matrix4x4 operator+(const Matrix4x4& o) const {
    Matrix4x4 r;
    Add(*this, o, r);
    return r;
  }
  Matrix4x4 operator-(const Matrix4x4& o) const {
    Matrix4x4 r;
    Sub(*this, o, r);
    return r;
  }
  Matrix4x4 operator-() const;
  // Chains right to left: (a * b) applied to a point gives a applied to the result of b.
  Matrix4x4 operator*(const Matrix4x4& o) const { return Multiply(*this, o); }

  // Treats p as having w = 1, so the translation is added. The bottom row is ignored and nothing
  // is divided by w, so a matrix with a perspective row needs TransformVector4 instead.
  static void TransformPosition(const Matrix4x4& m, const Vector3& p, Vector3& r) {
    // Local copies keep the input intact while r is written one component at a time, so r may be
    // p.
    const double x = p.x, y = p.y, z = p.z;
    r.x = static_cast<float>(m.m00 * x + m.m01 * y + m.m02 * z + m.m03);
    r.y = static_cast<float>(m.m10 * x + m.m11 * y + m.m12 * z + m.m13);
    r.z = static_cast<float>(m.m20 * x + m.m21 * y + m.m22 * z + m.m23);
  }
  static Vector3 TransformPosition(const Matrix4x4& m, const Vector3& p) {
    Vector3 r;
    TransformPosition(m, p, r);
    return r;
  }
  Vector3 MultiplyPoint3x4(const Vector3& p) const { return TransformPosition(*this, p); }
  // Treats d as having w = 0: the translation has no effect. Scale still applies, so a unit vector
  // need not come out with unit length.
  static void TransformDirection(const Matrix4x4& m, const Vector3& d, Vector3& r) {
    // As in TransformPosition, the copies let r be d.
    const double x = d.x, y = d.y, z = d.z;
    r.x = static_cast<float>(m.m00 * x + m.m01 * y + m.m02 * z);
    r.y = static_cast<float>(m.m10 * x + m.m11 * y + m.m12 * z);
    r.z = static_cast<float>(m.m20 * x + m.m21 * y + m.m22 * z);
  }
  static Vector3 TransformDirection(const Matrix4x4& m, const Vector3& d) {
    Vector3 r;
    TransformDirection(m, d, r);
    return r;
  }
  Vector3 MultiplyVector(const Vector3& d) const { return TransformDirection(*this, d); }
  static void TransformVector4(const Matrix4x4& m, const Vector4& v, Vector4& r);
  static Vector4 TransformVector4(const Matrix4x4& m, const Vector4& v) {
    Vector4 r;
    TransformVector4(m, v, r);
    return r;
  }

  std::string ToString() const;
  bool operator==(const Matrix4x4& o) const;
  // Same exact comparison as operator==, with no tolerance.
  bool Equals(const Matrix4x4& o) const { return *this == o; }
  std::int32_t GetHashCode() const;
};

// A 3x3 rotation matrix, column-major: row r, column c at index r + 3c.
struct Matrix3x3 {
  // Column-major, unlike the other two types: index 3 is row 0, column 1. Passing these nine
  // floats to a row-major type in storage order would transpose the matrix. Value initialization
  // makes the default all zeros.
  std::array<float, 9> Data{};
  constexpr Matrix3x3() = default;
  // Arguments follow storage order, so the first three are column 0, not row 0.
  constexpr Matrix3x3(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8)
      : Data{m0, m1, m2, m3, m4, m5, m6, m7, m8} {}
  static constexpr Matrix3x3 identity() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }
  // Index 0..8; std::out_of_range outside.
  float& operator[](int index);
  // Goes through the checked non-const overload and returns a copy of the element.
  float operator[](int index) const { return const_cast<Matrix3x3&>(*this)[index]; }
  void SetZero() { Data.fill(0.0f); }
  // Translates row and column to the storage index: (2, 1) is 2 + 3 * 1 = 5. As with the 4x4 type,
  // only the combined index is checked.
  float Get(int row, int column) const { return (*this)[row + 3 * column]; }
  void Set(int row, int column, float value) { (*this)[row + 3 * column] = value; }
  void SetOrthoNormalBasis(const Vector3& inX, const Vector3& inY, const Vector3& inZ);
  float GetDeterminant() const;
  // False (m the identity) when the view or the up vector is degenerate.
  static bool LookRotationToMatrix(const Vector3& viewVec, const Vector3& upVec, Matrix3x3& m);
};

// A 3x3 row-major matrix of 2D affine transforms: linear part m00 m01 m10 m11, translation m02 m12.
struct Matrix3x3_2 {
  // An affine transform keeps the bottom row at 0, 0, 1. The Vector2 transforms never read that
  // row, but Multiply does, so another bottom row would alter later products.
  float m00 = 0, m01 = 0, m02 = 0;
  float m10 = 0, m11 = 0, m12 = 0;
  float m20 = 0, m21 = 0, m22 = 0;

  // All zeros, as with Matrix4x4; use identity() for a transform that changes nothing.
  constexpr Matrix3x3_2() = default;
  constexpr Matrix3x3_2(float a00, float a01, float a02, float a10, float a11, float a12, float a20, float a21, float a22)
      : m00(a00), m01(a01), m02(a02), m10(a10), m11(a11), m12(a12), m20(a20), m21(a21), m22(a22) {}
  static constexpr Matrix3x3_2 identity() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }

  // Element index 0..8 in declaration order; std::out_of_range outside.
  float& operator[](int index);
  float operator[](int index) const { return const_cast<Matrix3x3_2&>(*this)[index]; }
  // Three elements per row: (1, 2) is index 5, m12, the y translation.
  float& operator()(int row, int col) { return (*this)[row * 3 + col]; }
  float operator()(int row, int col) const { return (*this)[row * 3 + col]; }
  // Rows and columns in x, y, z of a Vector4; w reads 0 and is ignored on writes.
  Vector4 GetRow(int i) const { return {(*this)(i, 0), (*this)(i, 1), (*this)(i, 2), 0.0f}; }
  void SetRow(int i, const Vector4& v) { (*this)(i, 0) = v.x, (*this)(i, 1) = v.y, (*this)(i, 2) = v.z; }
  Vector4 GetColumn(int i) const { return {(*this)(0, i), (*this)(1, i), (*this)(2, i), 0.0f}; }
  void SetColumn(int i, const Vector4& v) { (*this)(0, i) = v.x, (*this)(1, i) = v.y, (*this)(2, i) = v.z; }
  // All nine elements compared with the identity.
  bool isIdentity() const { return *this == identity(); }
  // The Vector2 accessors take the upper two elements of a column. For a matrix from
  // CreateForward, up() is the forward vector and right() is that vector turned a quarter
  // clockwise, with y pointing up.
  Vector2 right() const { return {m00, m10}; }
  Vector2 up() const { return {m01, m11}; }
  // Column 2 holds the translation here, so back() reads the same two elements that
  // CreateTranslation fills, and its setter overwrites them.
  Vector2 back() const { return {m02, m12}; }
  Vector2 left() const { return -right(); }
  Vector2 down() const { return -up(); }
  Vector2 forward() const { return -back(); }
  void right(const Vector2& v) { m00 = v.x, m10 = v.y; }
  void up(const Vector2& v) { m01 = v.x, m11 = v.y; }
  void back(const Vector2& v) { m02 = v.x, m12 = v.y; }
  void left(const Vector2& v) { right(-v); }
  void down(const Vector2& v) { up(-v); }
  void forward(const Vector2& v) { back(-v); }

  // The offset is in column 2, which TransformPosition adds and TransformVector2 leaves out.
  static Matrix3x3_2 CreateTranslation(const Vector2& p) { return {1, 0, p.x, 0, 1, p.y, 0, 0, 1}; }
  static void CreateTranslation(const Vector2& p, Matrix3x3_2& r) { r = CreateTranslation(p); }
  static Matrix3x3_2 CreateScale(const Vector2& s) { return {s.x, 0, 0, 0, s.y, 0, 0, 0, 1}; }
  static void CreateScale(const Vector2& s, Matrix3x3_2& r) { r = CreateScale(s); }
  static Matrix3x3_2 Scale(const Vector2& s) { return CreateScale(s); }
  // Rotates the local +y axis onto f; f = (0, 1) gives the identity. f should have unit length, as
  // the matrix otherwise also scales by the length of f.
  static Matrix3x3_2 CreateForward(const Vector2& f) { return {f.y, f.x, 0, -f.x, f.y, 0, 0, 0, 1}; }
  // Rotates first, then moves. With pos (5, 0) and forward (1, 0), the local point (0, 2) turns
  // into (2, 0) and ends at (7, 0).
  static Matrix3x3_2 TR(const Vector2& pos, const Vector2& forward) {
    return CreateTranslation(pos) * CreateForward(forward);
  }
  // Scale acts first, along the local axes, so a non-uniform scale turns with the object instead
  // of following the world axes.
  static Matrix3x3_2 TRS(const Vector2& pos, const Vector2& forward, const Vector2& s) {
    return TR(pos, forward) * CreateScale(s);
  }
  // The adjugate (not divided by the determinant).
  static Matrix3x3_2 Invert(const Matrix3x3_2& m);
  // r may be m, since the result is complete before the assignment.
  static void Invert(const Matrix3x3_2& m, Matrix3x3_2& r) { r = Invert(m); }
  // Matches the true inverse when the determinant is 1, as for TR with a unit forward. For a TRS
  // matrix the result is scaled by the determinant, which includes s.x * s.y.
  Matrix3x3_2 inverse() const { return Invert(*this); }
  static Matrix3x3_2 Transpose(const Matrix3x3_2& m) {
    return {m.m00, m.m10, m.m20, m.m01, m.m11, m.m21, m.m02, m.m12, m.m22};
  }
  static void Transpose(const Matrix3x3_2& m, Matrix3x3_2& r) { r = Transpose(m); }
  static void Add(const Matrix3x3_2& a, const Matrix3x3_2& b, Matrix3x3_2& r);
  static void Sub(const Matrix3x3_2& a, const Matrix3x3_2& b, Matrix3x3_2& r);
  // Sums exact products in double like the 4x4 version, but in plain loops on every platform; r
  // may be a or b.
  static void Multiply(const Matrix3x3_2& a, const Matrix3x3_2& b, Matrix3x3_2& r);
  Matrix3x3_2 operator+(const Matrix3x3_2& o) const {
    Matrix3x3_2 r;
    Add(*this, o, r);
    return r;
  }
  Matrix3x3_2 operator-(const Matrix3x3_2& o) const {
    Matrix3x3_2 r;
    Sub(*this, o, r);
    return r;
  }
  Matrix3x3_2 operator-() const;
  Matrix3x3_2 operator*(const Matrix3x3_2& o) const {
    Matrix3x3_2 r;
    Multiply(*this, o, r);
    return r;
  }

  // Takes the point as (x, y, 1), so the translation column is added once, in double and before
  // the rounding.
  Vector2 TransformPosition(const Vector2& p) const {
    const double x = p.x, y = p.y;
    return {static_cast<float>(m00 * x + m01 * y + m02), static_cast<float>(m10 * x + m11 * y + m12)};
  }
  static void TransformPosition(const Matrix3x3_2& m, const Vector2& p, Vector2& r) { r = m.TransformPosition(p); }
  // The inverse of a rigid transform: the translation (m02, m12) removed first, then the transposed
  // linear part applied.
  Vector2 InverseTransformPosition(const Vector2& p) const {
    // The difference is taken in float and then widened, so it is already rounded before the
    // linear part is applied. Undoing the TR example, (7, 0) minus (5, 0) is (2, 0), and the
    // transposed rotation turns it back to (0, 2). The transpose undoes the linear part only if
    // that has no scale or shear.
    const double x = static_cast<double>(p.x - m02), y = static_cast<double>(p.y - m12);
    return {static_cast<float>(m00 * x + m10 * y), static_cast<float>(m01 * x + m11 * y)};
  }
  // Applies the linear part alone, for offsets and directions that must not move with the origin.
  Vector2 TransformVector2(const Vector2& v) const {
    const double x = v.x, y = v.y;
    return {static_cast<float>(m00 * x + m01 * y), static_cast<float>(m10 * x + m11 * y)};
  }
  static void TransformVector2(const Matrix3x3_2& m, const Vector2& v, Vector2& r) { r = m.TransformVector2(v); }
  // The same result as TransformVector2; the vector is not normalized before or after.
  Vector2 TransformDirection(const Vector2& v) const { return TransformVector2(v); }
  static void TransformDirection(const Matrix3x3_2& m, const Vector2& v, Vector2& r) { r = m.TransformVector2(v); }
  // Unlike the Vector2 overloads, this one reads the whole matrix, including the translation
  // column and the bottom row.
  static void TransformDirection(const Matrix3x3_2& m, const Vector3& d, Vector3& r);

  std::string ToString() const;
  bool operator==(const Matrix3x3_2& o) const;
  bool Equals(const Matrix3x3_2& o) const { return *this == o; }
  std::int32_t GetHashCode() const;
};

}  // namespace Tarsk
