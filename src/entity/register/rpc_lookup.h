#pragma once
// Lookups of the remote-call declarations: each returns the first declaration of its kind (or of a
// class derived from it) attached to the type, or none.
//  - From C++ types: the declarations written with TARSK_DECLARE for exactly that type.
//  - From module records: the type's own attributes, then, for a class, those of its base classes
//    (found in the same module); an interface has only its own.
#include <memory>

#include "entity/register/declarations.h"
#include "platform/module/module_record.h"

namespace Tarsk {

template <class A, class T>
std::shared_ptr<const A> FindDeclaration() {
  for (const auto& d : DeclarationsOf<T>())
    if (auto p = std::dynamic_pointer_cast<const A>(d)) return p;
  return nullptr;
}

// The first declaration of class A on type (and, for a class, on its bases within module).
template <class A>
const A* FindDeclaration(const Platform::TypeRecord& type, const Platform::ModuleRecord* module = nullptr) {
  for (const Platform::TypeRecord* t = &type; t;) {
    if (const A* a = t->FindAttribute<A>()) return a;
    if (t->IsInterface() || !module || !t->Base()) break;
    t = module->FindTypeById(t->Base()->TypeId);
  }
  return nullptr;
}

struct RpcDeclarations {
  template <class T>
  static std::shared_ptr<const ContainerRpcAttribute> GetContainerRpcAttribute() {
    return FindDeclaration<ContainerRpcAttribute, T>();
  }
  template <class T>
  static std::shared_ptr<const ContainerRpcObserverAttribute> GetContainerRpcObserverAttribute() {
    return FindDeclaration<ContainerRpcObserverAttribute, T>();
  }
  template <class T>
  static std::shared_ptr<const ComponentRpcAttribute> GetComponentRpcAttribute() {
    return FindDeclaration<ComponentRpcAttribute, T>();
  }
  template <class T>
  static std::shared_ptr<const ComponentRpcObserverAttribute> GetComponentRpcObserverAttribute() {
    return FindDeclaration<ComponentRpcObserverAttribute, T>();
  }

  static const ContainerRpcAttribute* GetContainerRpcAttribute(const Platform::TypeRecord& t,
                                                               const Platform::ModuleRecord* module = nullptr) {
    return FindDeclaration<ContainerRpcAttribute>(t, module);
  }
  static const ContainerRpcObserverAttribute* GetContainerRpcObserverAttribute(
      const Platform::TypeRecord& t, const Platform::ModuleRecord* module = nullptr) {
    return FindDeclaration<ContainerRpcObserverAttribute>(t, module);
  }
  static const ComponentRpcAttribute* GetComponentRpcAttribute(const Platform::TypeRecord& t,
                                                               const Platform::ModuleRecord* module = nullptr) {
    return FindDeclaration<ComponentRpcAttribute>(t, module);
  }
  static const ComponentRpcObserverAttribute* GetComponentRpcObserverAttribute(
      const Platform::TypeRecord& t, const Platform::ModuleRecord* module = nullptr) {
    return FindDeclaration<ComponentRpcObserverAttribute>(t, module);
  }
};

}  // namespace Tarsk

// MakeComponentFactory's definition, for the component classes DeclareType marks.
#include "entity/tarsk_utils.h"
