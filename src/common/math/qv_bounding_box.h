#pragma once
// Axis-aligned box of two QvVector3 corners; valid when Min <= Max on every axis (not enforced).
#include <any>
#include <typeinfo>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/math/qv_vector3.h"

namespace Tarsk {

class QvBoundingBox {
 public:
  QvBoundingBox() = default;
  QvBoundingBox(const QvVector3& min, const QvVector3& max) : _max(max), _min(min) {}

  const QvVector3& Max() const { return _max; }
  void Max(const QvVector3& v) { _max = v; }
  const QvVector3& Min() const { return _min; }
  void Min(const QvVector3& v) { _min = v; }

  bool operator==(const QvBoundingBox& o) const { return _max == o._max && _min == o._min; }
  bool Equals(const QvBoundingBox& o) const { return *this == o; }
  bool Equals(const std::any& o) const {
    return o.type() == typeid(QvBoundingBox) && *this == std::any_cast<const QvBoundingBox&>(o);
  }
  std::int32_t GetHashCode() const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(_max.GetHashCode()) +
                                     static_cast<std::uint32_t>(_min.GetHashCode()));
  }

  // The smallest box holding every point. A null list throws std::invalid_argument naming
  // "points"; an empty one throws std::invalid_argument("points").
  static QvBoundingBox createFromPoints(const std::vector<QvVector3>* points);
  static QvBoundingBox createFromPoints(std::span<const QvVector3> points);

  bool contains(const QvVector3& p) const;
  QvBoundingBox intersectWith(const QvBoundingBox& other) const;
  QvBoundingBox unionWith(const QvBoundingBox& other) const;
  bool isValid() const;
  // Index bit 0 picks x, bit 1 y, bit 2 z (0 = Min, 1 = Max).
  std::array<QvVector3, 8> getCorners3D() const;
  std::array<QvVector3, 4> getCorners2D() const;
  // "[min:(Min.x,Min.z),max:(Max.x,Max.z)]".
  std::string ToString() const;

 private:
  QvVector3 _max;
  QvVector3 _min;
};

}  // namespace Tarsk
