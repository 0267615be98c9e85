/*
 * Supplies the larger operations of the vector structs: text, hashes, angles and orthonormal
 * bases. Text and hashes pass each component through FloatText, and angles share one clamped arc
 * cosine. A basis is built in a fixed order, normal, then tangent, then binormal, because each
 * later vector is cleared of the directions already settled.
 */
#include "common/math/vector.h"

#include "common/math/mathf.h"

namespace Tarsk {

std::string vecdetail::Join(const float* v, int n, const char* open, const char* close) {
  std::string s = open;
  for (int i = 0; i < n; ++i) {
    if (i) s += ", ";
    FloatText::Append(s, v[i]);
  }
  s += close;
  return s;
}

namespace {
// Adds in unsigned arithmetic so that overflow wraps instead of being undefined. The sum ignores
// order, so (1, 2) and (2, 1) hash alike.
std::int32_t HashSum(std::initializer_list<float> v) {
  std::uint32_t h = 0;
  for (float f : v) h += static_cast<std::uint32_t>(FloatText::Hash(f));
  return static_cast<std::int32_t>(h);
}
float AngleOfUnitDot(float d) {
  // Rounding can leave the dot of two unit vectors just outside -1..1, where the arc cosine is
  // NaN.
  d = Mathf::Clamp(d, -1.0f, 1.0f);
  return Mathf::Acos(d) * 57.29578f;
}
}  // namespace

float Vector2::Angle(const Vector2& from, const Vector2& to) {
  return AngleOfUnitDot(Dot(Normalize(from), Normalize(to)));
}
std::int32_t Vector2::GetHashCode() const { return HashSum({x, y}); }
std::string Vector2::ToString() const {
  const float v[] = {x, y};
  return vecdetail::Join(v, 2, "", "");
}

float Vector3::Angle(const Vector3& from, const Vector3& to) {
  return AngleOfUnitDot(Dot(Normalize(from), Normalize(to)));
}
void Vector3::Angle(Vector3& from, Vector3& to, float& r) {
  from.Normalize();
  to.Normalize();
  r = AngleOfUnitDot(Dot(from, to));
}

Vector3 Vector3::orthoNormalVectorFast(const Vector3& n) {
  // For a unit n this picks the two components whose squares sum to about 0.5 or more, so the root
  // stays away from zero. (0, 0, 1) gives (0, -1, 0).
  if (std::fabs(n.z) > k1OverSqrt2) {
    const float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
    return {0.0f, -n.z * k, n.y * k};
  }
  const float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
  return {-n.y * k, n.x * k, 0.0f};
}

namespace {
// A NaN length fails the comparison and so takes the fallback too.
void UnitOrFallback(Vector3& v, const Vector3& fallback) {
  const float len = v.Length();
  if (len > Vector3::epsilon) {
    v = v / len;
  } else {
    v = fallback;
  }
}
void OrthoNormalizeFirstTwo(Vector3& normal, Vector3& tangent) {
  UnitOrFallback(normal, Vector3(1, 0, 0));
  // Relies on the normal being unit by now, as the projection is not divided by its squared
  // length.
  tangent = tangent - normal * Vector3::Dot(normal, tangent);
}
}  // namespace

void Vector3::OrthoNormalize(Vector3& normal, Vector3& tangent) {
  OrthoNormalizeFirstTwo(normal, tangent);
  const float len = tangent.Length();
  if (len < epsilon) {
    tangent = orthoNormalVectorFast(normal);
  } else {
    tangent = tangent / len;
  }
}

void Vector3::OrthoNormalize(Vector3& normal, Vector3& tangent, Vector3& binormal) {
  OrthoNormalizeFirstTwo(normal, tangent);
  UnitOrFallback(tangent, orthoNormalVectorFast(normal));
  // The binormal keeps its own side of the plane; the cross product decides only when almost
  // nothing is left of it.
  binormal = binormal - (tangent * Dot(tangent, binormal) + normal * Dot(normal, binormal));
  UnitOrFallback(binormal, Cross(normal, tangent));
}

std::int32_t Vector3::GetHashCode() const { return HashSum({x, y, z}); }
std::string Vector3::ToString() const {
  const float v[] = {x, y, z};
  return vecdetail::Join(v, 3, "(", ")");
}

std::int32_t Vector4::GetHashCode() const { return HashSum({x, y, z, w}); }
std::string Vector4::ToString() const {
  const float v[] = {x, y, z, w};
  return vecdetail::Join(v, 4, "", "");
}

}  // namespace Tarsk
