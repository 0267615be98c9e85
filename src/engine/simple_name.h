#pragma once
// The simple class name of a type: its demangled name cut to the last segment of its
// qualified name ("Tarsk::Ev::MyEvent" -> "MyEvent", "A::Box<B::C>" -> "Box<B::C>").
// Cached per type, so the static and the dynamic form always give the same text.
#include <string>
#include <typeindex>
#include <typeinfo>

namespace Engine {

const std::string& SimpleName(const std::type_info& type);

template <class T>
const std::string& SimpleName() {
  static const std::string& name = SimpleName(typeid(T));
  return name;
}

// The full demangled name ("Tarsk::Ev::MyEvent").
std::string DemangledName(const std::type_info& type);

// Cuts a demangled name to its last segment, ignoring "::" inside template arguments.
std::string CutToSimpleName(const std::string& demangled);

}  // namespace Engine
