#pragma once
// Asset objects: engine objects outside any scene (rule sets, randomizers, palettes). The caller
// owns one through the shared_ptr that Create returns; scene objects and other assets refer to it
// by Handle, which reads as absent once the asset is destroyed.
//
// Destroy (end of frame) and DestroyImmediate end an asset as they end scene objects: OnDestroy
// runs once (an exception escaping it is logged at exception level), then the asset reads as
// destroyed. Dropping the last owner without Destroy runs no hook.
//
// There is no editor at run time. Validate() stands in for the editor's validation after an
// edit (tests call it; exceptions from OnValidate reach the caller, a destroyed asset is not
// validated), and a type names its asset-creation menu entry with a static AssetMenu member
// `CreateAssetMenu`, from which CreateFromMenu takes the default asset name.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/object.h"

namespace Engine {

// An entry of the editor's asset-creation menu: its path and the name a new asset gets.
struct AssetMenu {
  std::string_view MenuName;
  std::string_view FileName;
  int Order = 0;
};

class AssetObject : public Object {
 public:
  template <class T, class... Args>
  static std::shared_ptr<T> Create(Args&&... args);
  // A new asset named T::CreateAssetMenu.FileName, as the editor's menu makes it.
  template <class T>
  static std::shared_ptr<T> CreateFromMenu();

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  void Validate();

 protected:
  AssetObject() = default;
  AssetObject(const AssetObject& other) : Object(other), name_(other.name_) {}

  virtual void OnValidate() {}
  virtual void OnDestroy() {}

 private:
  friend struct SceneAccess;
  std::string name_;
  bool destroying_ = false;
};

template <class T, class... Args>
std::shared_ptr<T> AssetObject::Create(Args&&... args) {
  static_assert(std::is_base_of_v<AssetObject, T>, "assets derive from Engine::AssetObject");
  return std::make_shared<T>(std::forward<Args>(args)...);
}

template <class T>
std::shared_ptr<T> AssetObject::CreateFromMenu() {
  auto asset = Create<T>();
  asset->SetName(std::string(T::CreateAssetMenu.FileName));
  return asset;
}

}  // namespace Engine
