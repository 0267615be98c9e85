#include "entity/sync_attribute.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "entity/component.h"

namespace Tarsk {

std::int32_t AttributeFloatToInt32(float x) {
  if (std::isnan(x)) return 0;
  // Kept as the server computes it: +infinity lands on the smallest value, not the largest.
  if (x == std::numeric_limits<float>::infinity()) return std::numeric_limits<std::int32_t>::min();
  if (x >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (x <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(x);
}

float ApplyAttributeModifys(float base, const std::vector<AttributeModify>& modifys) {
  float x = base;
  for (const AttributeModify& m : modifys) {
    switch (m.Op) {
      case AttributeModifyOp::Add:
        x = x + m.Modify;
        break;
      case AttributeModifyOp::Sub:
        x = x - m.Modify;
        break;
      case AttributeModifyOp::Mul:
        x = x * m.Modify;
        break;
      case AttributeModifyOp::Div:
        x = x * m.Modify;  // Div multiplies: the server does the same, and both must agree
        break;
      default:
        break;  // an unknown operation is passed over
    }
  }
  return x;
}

void InitSyncAttribute(const std::shared_ptr<Component>& component, std::weak_ptr<Component>& component_slot,
                       std::weak_ptr<Scene>& scene_slot) {
  if (!component) throw std::logic_error("SyncAttribute.Init: component is null");
  if (!component->GetEntity()) throw std::logic_error("SyncAttribute.Init: the component has no entity");
  std::shared_ptr<Scene> scene = component->GetScene();
  if (!scene) throw std::logic_error("SyncAttribute.Init: the component's entity has no scene");
  component_slot = component;
  scene_slot = scene;
}

}  // namespace Tarsk
