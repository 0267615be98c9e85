#pragma once
// Modifiable attributes: a base value and a list of keyed modifiers; the current value is
// recomputed from the base through every modifier, in list order, whenever a modifier is added,
// changed or removed. SyncAttributeFloat and SyncAttributeInt32 behave alike; both are records
// (members 1 Modifys, 2 BaseValue, 3 CurrentValue) so a component state can carry them.
// The server recomputes the same values, so the arithmetic is kept exactly as it does it: 32-bit
// float steps, Div multiplies, and the result is truncated by AttributeFloatToInt32.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/serializer/record.h"

namespace Tarsk {

class Component;
class Scene;

enum class AttributeModifyOp : std::int32_t { Add = 0, Sub = 1, Mul = 2, Div = 3 };

struct AttributeModify {
  std::optional<std::string> Key;
  AttributeModifyOp Op = AttributeModifyOp::Add;
  float Modify = 0;
};
BOOST_DESCRIBE_STRUCT(AttributeModify, (), (Key, Op, Modify))

// Truncates toward zero into int32: beyond the range gives the nearest end, NaN gives 0, and
// +infinity gives the smallest int32 (as the server's conversion does).
std::int32_t AttributeFloatToInt32(float x);

// Applies the modifiers to the base value.
float ApplyAttributeModifys(float base, const std::vector<AttributeModify>& modifys);

template <class V>
class SyncAttribute {
 public:
  // The modifiers in application order; the caller may fill it directly.
  std::vector<AttributeModify> Modifys;
  // Written by the operations below (and by a decoder); read them with GetCurrentValue.
  V BaseValue{};
  V CurrentValue{};

  // Binds the attribute to a component that has an entity and a scene (std::logic_error otherwise).
  void Init(const std::shared_ptr<Component>& component);
  std::shared_ptr<Component> GetComponent() const { return component_.lock(); }
  std::shared_ptr<Scene> GetScene() const { return scene_.lock(); }

  // Sets base and current value; existing modifiers apply again at the next change.
  void SetDefaultValue(V base_value) {
    BaseValue = base_value;
    CurrentValue = base_value;
  }
  V GetCurrentValue() const { return CurrentValue; }

  // Changes the first modifier with this key in place, or appends one; then recomputes.
  void AddModify(const std::string& key, AttributeModifyOp op, float v) {
    modifys_made_ = true;
    for (AttributeModify& m : Modifys) {
      if (m.Key == key) {
        m.Op = op;
        m.Modify = v;
        Recompute();
        return;
      }
    }
    Modifys.push_back(AttributeModify{key, op, v});
    Recompute();
  }

  // Removes every modifier with this key and recomputes, also when none matched; does nothing
  // while the attribute has never had a modifier list.
  void RemoveModify(const std::string& key) {
    if (!modifys_made_ && Modifys.empty()) return;
    std::erase_if(Modifys, [&key](const AttributeModify& m) { return m.Key == key; });
    Recompute();
  }

  BOOST_DESCRIBE_CLASS(SyncAttribute, (), (Modifys, BaseValue, CurrentValue), (), ())

 private:
  void Recompute() {
    std::int32_t truncated = AttributeFloatToInt32(ApplyAttributeModifys(static_cast<float>(BaseValue), Modifys));
    CurrentValue = static_cast<V>(truncated);
  }

  bool modifys_made_ = false;  // the list exists (an empty list still recomputes on removal)
  std::weak_ptr<Component> component_;
  std::weak_ptr<Scene> scene_;
};

using SyncAttributeFloat = SyncAttribute<float>;
using SyncAttributeInt32 = SyncAttribute<std::int32_t>;

void InitSyncAttribute(const std::shared_ptr<Component>& component, std::weak_ptr<Component>& component_slot,
                       std::weak_ptr<Scene>& scene_slot);

template <class V>
void SyncAttribute<V>::Init(const std::shared_ptr<Component>& component) {
  InitSyncAttribute(component, component_, scene_);
}

}  // namespace Tarsk
