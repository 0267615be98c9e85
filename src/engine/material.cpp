/*
 * Implements the shader registry, the property store of materials and the handling of a renderer's
 * material list. Properties sit in a small vector searched linearly by name, and floats and
 * vectors share one slot per name. A renderer shares its materials until GetMaterial swaps the
 * first for a private copy; own_first_ remembers that this has happened.
 */
#include "engine/material.h"

namespace Engine {

namespace {
std::vector<std::shared_ptr<Shader>>& Shaders() {
  static std::vector<std::shared_ptr<Shader>> list{std::make_shared<Shader>("UI/Default"),
                                                   std::make_shared<Shader>("Standard")};
  return list;
}
}  // namespace

std::shared_ptr<Shader> Shader::Find(std::string_view name) {
  for (auto& s : Shaders())
    if (s->Name() == name) return s;
  return nullptr;
}

std::shared_ptr<Shader> Shader::Register(std::string name) {
  // Registering a name twice gives the same shader, so pointers obtained earlier stay the
  // registered ones.
  if (auto s = Find(name)) return s;
  Shaders().push_back(std::make_shared<Shader>(std::move(name)));
  return Shaders().back();
}

Material::Material(std::shared_ptr<Shader> shader, std::string name)
    : shader_(std::move(shader)), name_(std::move(name)) {}

Material::Property* Material::FindProperty(std::string_view name) {
  for (auto& p : properties_)
    if (p.name == name) return &p;
  return nullptr;
}

const Material::Property* Material::FindProperty(std::string_view name) const {
  return const_cast<Material*>(this)->FindProperty(name);
}

bool Material::HasProperty(std::string_view name) const { return FindProperty(name) != nullptr; }

void Material::SetFloat(std::string_view name, float value) {
  if (Property* p = FindProperty(name)) {
    p->is_vector = false;
    // The whole value is replaced: setting 5 over the vector (1, 2, 3, 4) leaves (5, 0, 0, 0).
    p->value = {value, 0, 0, 0};
  } else {
    properties_.push_back({std::string(name), false, {value, 0, 0, 0}});
  }
}

float Material::GetFloat(std::string_view name) const {
  const Property* p = FindProperty(name);
  // A property set as a vector reads as its x component.
  return p ? p->value.x : 0.0f;
}

void Material::SetVector(std::string_view name, Vector4 value) {
  if (Property* p = FindProperty(name)) {
    p->is_vector = true;
    p->value = value;
  } else {
    properties_.push_back({std::string(name), true, value});
  }
}

Vector4 Material::GetVector(std::string_view name) const {
  const Property* p = FindProperty(name);
  return p ? p->value : Vector4{};
}

Color Material::GetColor(std::string_view name) const {
  Vector4 v = GetVector(name);
  // An unset property gives (0, 0, 0, 0), transparent black, not the white of a default Color.
  return {v.x, v.y, v.z, v.w};
}

std::shared_ptr<Material> Renderer::SharedMaterial() const {
  return materials_.empty() ? nullptr : materials_.front();
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> m) {
  materials_.clear();
  // Null leaves the list empty instead of storing a null entry.
  if (m) materials_.push_back(std::move(m));
  own_first_ = false;
}

void Renderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> list) {
  materials_ = std::move(list);
  // The new first material belongs to the caller, so the next GetMaterial must copy again.
  own_first_ = false;
}

std::shared_ptr<Material> Renderer::GetMaterial() {
  if (materials_.empty() || !materials_.front()) return nullptr;
  if (!own_first_) {
    // The copy takes the shared one's place in the list, so SharedMaterial returns it too from now
    // on. It has its own properties but points to the same shader.
    materials_.front() = std::make_shared<Material>(*materials_.front());
    own_first_ = true;
  }
  return materials_.front();
}

}  // namespace Engine
