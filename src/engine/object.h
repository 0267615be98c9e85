#pragma once
// The base of every engine object (scene objects and components) and the weak handle to one.
// A handle reads as absent once its object is destroyed: a destroyed object equals none.
// Dereferencing an absent handle raises MissingReferenceError instead of touching freed memory.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "engine/simple_name.h"

namespace Engine {

class MissingReferenceError : public std::logic_error {
 public:
  explicit MissingReferenceError(const std::string& type_name)
      : std::logic_error("The object of type " + type_name +
                         " has been destroyed or was never set, but it is still being accessed") {}
};

class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object() = default;
  Object& operator=(const Object&) = delete;

  bool IsDestroyed() const { return destroyed_; }
  // Destroy() was called and the end of the frame has not come yet.
  bool IsDestroyPending() const { return destroy_pending_; }
  // Unique for the life of the process; a clone gets a new one.
  std::uint64_t InstanceId() const { return id_; }

 protected:
  Object();
  Object(const Object& other);

 private:
  friend struct SceneAccess;
  friend void Destroy(Object* obj);
  std::uint64_t id_;
  bool destroyed_ = false;
  bool destroy_pending_ = false;
};

// Destroys the object (a scene object with its children, or a component) after this frame's
// tweens. Null and already destroyed objects are ignored.
void Destroy(Object* obj);
// Destroys at once: OnDisable and OnDestroy run before this returns.
void DestroyImmediate(Object* obj);
// Not destroyed and not marked by Destroy() (nor any object above it): what may still receive
// events this frame.
bool IsLive(const Object* obj);

template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* p) : ptr_(p) {
    if (p) weak_ = static_cast<const Object*>(p)->weak_from_this();
  }
  Handle(const std::shared_ptr<T>& p) : Handle(p.get()) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Handle(const Handle<U>& other) : ptr_(other.ptr_), weak_(other.weak_) {}

  // The object, or null once it is destroyed (or when the handle was never set).
  T* Get() const {
    if (!ptr_ || weak_.expired() || static_cast<const Object*>(ptr_)->IsDestroyed()) return nullptr;
    return ptr_;
  }
  explicit operator bool() const { return Get() != nullptr; }
  T* operator->() const { return &**this; }
  T& operator*() const {
    T* p = Get();
    if (!p) throw MissingReferenceError(SimpleName<std::remove_const_t<T>>());
    return *p;
  }
  void Reset() { *this = Handle(); }

  template <class U>
  Handle<U> As() const { return Handle<U>(dynamic_cast<U*>(Get())); }

  friend bool operator==(const Handle& a, const Handle& b) { return a.Get() == b.Get(); }
  friend bool operator==(const Handle& a, std::nullptr_t) { return a.Get() == nullptr; }
  friend bool operator==(const Handle& a, const T* b) { return a.Get() == b; }

 private:
  template <class U> friend class Handle;
  T* ptr_ = nullptr;
  std::weak_ptr<const Object> weak_;
};

}  // namespace Engine
