#pragma once
// Shaders, materials and renderers. Nothing is drawn: a material is a shader plus named float and
// vector properties that code (and tests) set and read.
//
// - Shader::Find looks a shader up by name in the registry (Shader::Register adds one; the engine
//   registers "UI/Default" and "Standard" at start). Unknown names give null.
// - Material properties: Get of a property never set gives 0 (or the zero vector) and HasProperty
//   false. A copy (Material(const Material&)) has its own properties.
// - Renderers hold shared materials: SharedMaterial is the first of SharedMaterials. GetMaterial
//   gives this renderer its own copy of the first material on first use (later reads return the
//   copy), so edits through it do not reach other users of the shared one.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/game_object.h"
#include "engine/math_types.h"

namespace Engine {

class Shader {
 public:
  explicit Shader(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }
  // The registered shader of that name, or null.
  static std::shared_ptr<Shader> Find(std::string_view name);
  // Registers (or returns the already registered) shader of that name.
  static std::shared_ptr<Shader> Register(std::string name);

 private:
  std::string name_;
};

class Material {
 public:
  explicit Material(std::shared_ptr<Shader> shader, std::string name = {});
  Material(const Material&) = default;
  Material& operator=(const Material&) = default;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::shared_ptr<Shader>& GetShader() const { return shader_; }
  void SetShader(std::shared_ptr<Shader> shader) { shader_ = std::move(shader); }

  bool HasProperty(std::string_view name) const;
  void SetFloat(std::string_view name, float value);
  float GetFloat(std::string_view name) const;
  void SetVector(std::string_view name, Vector4 value);
  Vector4 GetVector(std::string_view name) const;
  void SetColor(std::string_view name, Color c) { SetVector(name, {c.r, c.g, c.b, c.a}); }
  Color GetColor(std::string_view name) const;

 private:
  struct Property {
    std::string name;
    bool is_vector;
    Vector4 value;
  };
  Property* FindProperty(std::string_view name);
  const Property* FindProperty(std::string_view name) const;
  std::shared_ptr<Shader> shader_;
  std::string name_;
  std::vector<Property> properties_;  // in the order first set
};

class Renderer : public Component {
 public:
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v) { enabled_ = v; }
  // The first shared material; null when there is none.
  std::shared_ptr<Material> SharedMaterial() const;
  void SetSharedMaterial(std::shared_ptr<Material> m);  // replaces the list by this one
  const std::vector<std::shared_ptr<Material>>& SharedMaterials() const { return materials_; }
  void SetSharedMaterials(std::vector<std::shared_ptr<Material>> list);
  // This renderer's own copy of the first material (made on first use); null without one.
  std::shared_ptr<Material> GetMaterial();

 private:
  std::vector<std::shared_ptr<Material>> materials_;
  bool enabled_ = true;
  bool own_first_ = false;
};

class MeshRenderer : public Renderer {};
class SpriteRenderer : public Renderer {
 public:
  const std::string& Sprite() const { return sprite_; }
  void SetSprite(std::string name) { sprite_ = std::move(name); }

 private:
  std::string sprite_;
};

}  // namespace Engine
