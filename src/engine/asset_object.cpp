/*
 * Forwards validation to the type's own hook while the asset lives.
 */
#include "engine/asset_object.h"

namespace Engine {

void AssetObject::Validate() {
  if (!IsDestroyed()) OnValidate();
}

}  // namespace Engine
