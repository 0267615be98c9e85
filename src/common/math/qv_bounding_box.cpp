/*
 * Builds boxes from points and combines or queries them axis by axis. Results are not checked for
 * order, so an intersection should be tested with isValid before use.
 */
#include "common/math/qv_bounding_box.h"

#include <stdexcept>

namespace Tarsk {

QvBoundingBox QvBoundingBox::createFromPoints(const std::vector<QvVector3>* points) {
  if (points == nullptr) throw std::invalid_argument("Value cannot be null. (Parameter 'points')");
  return createFromPoints(std::span<const QvVector3>(*points));
}

QvBoundingBox QvBoundingBox::createFromPoints(std::span<const QvVector3> points) {
  // The first point seeds both corners, so an empty list has no result.
  if (points.empty()) throw std::invalid_argument("points");
  QvVector3 lo = points[0];
  QvVector3 hi = points[0];
  for (std::size_t i = 1; i < points.size(); ++i) {
    const QvVector3& p = points[i];
    if (p.x < lo.x) lo.x = p.x;
    if (p.y < lo.y) lo.y = p.y;
    if (p.z < lo.z) lo.z = p.z;
    if (p.x > hi.x) hi.x = p.x;
    if (p.y > hi.y) hi.y = p.y;
    if (p.z > hi.z) hi.z = p.z;
  }
  return QvBoundingBox(lo, hi);
}

bool QvBoundingBox::contains(const QvVector3& p) const {
  return _min.x <= p.x && p.x <= _max.x && _min.y <= p.y && p.y <= _max.y && _min.z <= p.z && p.z <= _max.z;
}

// Disjoint boxes give inverted corners: [0, 1] and [2, 3] on one axis yield Min 2 and Max 1.
QvBoundingBox QvBoundingBox::intersectWith(const QvBoundingBox& o) const {
  return QvBoundingBox(QvVector3::max(_min, o._min), QvVector3::min(_max, o._max));
}

QvBoundingBox QvBoundingBox::unionWith(const QvBoundingBox& o) const {
  return QvBoundingBox(QvVector3::min(_min, o._min), QvVector3::max(_max, o._max));
}

// Equal corners count as valid, so boxes that only touch still intersect.
bool QvBoundingBox::isValid() const {
  return !(_max.x < _min.x || _max.y < _min.y || _max.z < _min.z);
}

std::array<QvVector3, 8> QvBoundingBox::getCorners3D() const {
  std::array<QvVector3, 8> out;
  for (int i = 0; i < 8; ++i) {
    // Index 5 is binary 101: Max.x, Min.y, Max.z.
    out[static_cast<std::size_t>(i)] = {(i & 1) ? _max.x : _min.x, (i & 2) ? _max.y : _min.y, (i & 4) ? _max.z : _min.z};
  }
  return out;
}

std::array<QvVector3, 4> QvBoundingBox::getCorners2D() const {
  const auto all = getCorners3D();
  // The first four indices have bit 2 clear, so these corners all lie at Min.z.
  return {all[0], all[1], all[2], all[3]};
}

// The y extent is left out of the text.
std::string QvBoundingBox::ToString() const {
  std::string s = "[min:(";
  FloatText::Append(s, _min.x);
  s += ',';
  FloatText::Append(s, _min.z);
  s += "),max:(";
  FloatText::Append(s, _max.x);
  s += ',';
  FloatText::Append(s, _max.z);
  s += ")]";
  return s;
}

}  // namespace Tarsk
