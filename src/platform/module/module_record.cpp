/*
 * Holds the non-template half of module records: lookups over a finished record, the builder that
 * fills it, and the guard around a module's entry. A builder owns the record until Build hands it
 * over, and the emptied pointer then marks the builder as spent. Lookups are linear scans that
 * return the first match, and a miss gives null, false or an empty result, not an exception.
 */
#include "platform/module/module_record.h"

#include <exception>

#include "engine/log.h"

namespace Platform {

Attribute::~Attribute() = default;
// typeid on the object gives its dynamic type, so a derived attribute reports its own class
// without overriding this.
std::string Attribute::KindName() const { return Engine::SimpleName(typeid(*this)); }

NamedAttribute::NamedAttribute(std::string name, std::vector<std::pair<std::string, std::string>> fields)
    : name_(std::move(name)), fields_(std::move(fields)) {}

std::optional<std::string> NamedAttribute::Field(std::string_view key) const {
  for (const auto& [k, v] : fields_)
    if (k == key) return v;
  return std::nullopt;
}

detail::ErasedCallable::~ErasedCallable() = default;

TypeRecord::TypeRecord(std::string name, std::string type_id, bool is_interface)
    : name_(std::move(name)), type_id_(std::move(type_id)), is_interface_(is_interface) {}

std::string TypeRecord::SimpleName() const { return Engine::CutToSimpleName(name_); }

// Looks at the listed interfaces only; neither the type itself nor its base counts.
bool TypeRecord::Implements(std::string_view type_id) const {
  for (const auto& i : interfaces_)
    if (i.TypeId == type_id) return true;
  return false;
}

const FactoryRecord* TypeRecord::FindFactory(std::string_view parameter_tag) const {
  for (const auto& f : factories_)
    if (f.Tag == parameter_tag) return &f;
  return nullptr;
}

std::vector<const OperationRecord*> TypeRecord::FindOperations(std::string_view name) const {
  std::vector<const OperationRecord*> out;
  for (const auto& op : operations_)
    if (op.Name == name) out.push_back(&op);
  return out;
}

// self must point at an object of exactly this type, because each Cast starts with a static cast
// from it. Only the links recorded here are tried, so a base of the base yields null unless it was
// listed too. The result may hold a different address but shares ownership with self.
std::shared_ptr<void> TypeRecord::CastTo(const std::shared_ptr<void>& self, std::string_view target_id) const {
  if (!self) return nullptr;
  if (target_id == type_id_) return self;
  if (base_ && base_->TypeId == target_id) return base_->Cast(self);
  for (const auto& i : interfaces_)
    if (i.TypeId == target_id) return i.Cast(self);
  return nullptr;
}

ModuleRecord::ModuleRecord(std::string name, std::string version)
    : name_(std::move(name)), version_(std::move(version)) {}
ModuleRecord::~ModuleRecord() = default;

std::string ModuleRecord::FullName() const { return name_ + ", Version=" + version_; }

const TypeRecord* ModuleRecord::FindType(std::string_view name) const {
  for (const auto& t : types_)
    if (t.Name() == name) return &t;
  return nullptr;
}

const TypeRecord* ModuleRecord::FindTypeById(std::string_view type_id) const {
  for (const auto& t : types_)
    if (t.TypeId() == type_id) return &t;
  return nullptr;
}

ModuleBuilder::ModuleBuilder(std::string module_name, std::string version)
    : record_(std::make_unique<ModuleRecord>(std::move(module_name), std::move(version))) {}

TypeRecord& ModuleBuilder::Add(std::string name, std::string type_id, bool is_interface) {
  if (!record_) throw std::logic_error("ModuleBuilder used after Build()");
  // The default is applied before the duplicate checks, so an unnamed type is checked under its
  // tag. Both checks come before the insertion, so a refused declaration leaves the record
  // unchanged.
  if (name.empty()) name = type_id;
  if (record_->FindType(name)) throw std::logic_error("module " + record_->Name() + " declares type " + name + " twice");
  if (record_->FindTypeById(type_id))
    throw std::logic_error("module " + record_->Name() + " declares C++ type " + type_id + " twice");
  // TypeBuilder keeps a raw pointer to this element; a deque does not move its elements when it
  // grows at the end, so earlier builders stay valid.
  return record_->types_.emplace_back(std::move(name), std::move(type_id), is_interface);
}

std::unique_ptr<ModuleRecord> ModuleBuilder::Build() {
  if (!record_) throw std::logic_error("ModuleBuilder::Build() called twice");
  return std::move(record_);
}

// Exceptions stop here because the caller enters through a C function. release() passes ownership
// to that caller, and null stands for failure.
ModuleRecord* detail::RunModuleEntry(std::unique_ptr<ModuleRecord> (*describe)()) noexcept {
  try {
    return describe().release();
  } catch (const std::exception& e) {
    Engine::Debug::LogError(std::string("module entry failed: ") + e.what());
  } catch (...) {
    Engine::Debug::LogError("module entry failed");
  }
  return nullptr;
}

}  // namespace Platform
