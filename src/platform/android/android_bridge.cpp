/*
 * Carries calls to the Java side and brings messages back. The class and object proxies fetch the
 * current backend for each call, forward the arguments and check that the returned variant holds
 * the expected kind. Messages take the other direction: they are queued to the main thread, where
 * the target object is looked up by name. The backend slot is shared by the whole process and
 * guarded by one mutex.
 */
#include "platform/android/android_bridge.h"

#include <mutex>

#include "engine/game_object.h"
#include "engine/log.h"
#include "platform/task/main_thread_queue.h"

namespace Platform {
namespace {

std::mutex& BackendMutex() {
  static std::mutex m;
  return m;
}

// Starts with the desktop backend on first use. Hold BackendMutex while reading or replacing the
// slot, since the reference itself gives no protection.
std::shared_ptr<AndroidBackend>& BackendSlot() {
  static std::shared_ptr<AndroidBackend> b = std::make_shared<DesktopAndroidBackend>();
  return b;
}

const char* KindName(const JavaValue& v) {
  // Indexed by the variant's alternative, so the order must match JavaValue: an int32 has index 2
  // and reads "int". A new alternative needs a name at the same position.
  static constexpr const char* kNames[] = {"nothing", "text", "int", "bool", "object"};
  return kNames[v.index()];
}

// Requires the exact kind, with no conversion: a bool where an int32 is wanted throws an error
// ending in "returned bool".
template <class T>
T Expect(const JavaValue& v, const std::string& what) {
  if (const T* t = std::get_if<T>(&v)) return *t;
  throw AndroidBridgeError(what + " returned " + KindName(v));
}

// Nothing is a valid answer for text and becomes nullopt, which stays distinct from an empty
// string. Other kinds still throw.
std::optional<std::string> ExpectText(const JavaValue& v, const std::string& what) {
  if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
  return Expect<std::string>(v, what);
}

}  // namespace

JavaValue DesktopAndroidBackend::CallStatic(const std::string& class_name, const std::string& method,
                                            const std::vector<JavaArg>&) {
  // Returning nothing lets callers see an absent instance as nullopt instead of catching an error.
  if (method == "Instance") return std::monostate{};
  throw AndroidBridgeError("no Java side on this platform: " + class_name + "." + method);
}

JavaValue DesktopAndroidBackend::Call(const JavaObject& target, const std::string& method,
                                      const std::vector<JavaArg>&) {
  throw AndroidBridgeError("no Java side on this platform: " + target.ClassName + "#" + method);
}

void AndroidBridge::SetBackend(std::shared_ptr<AndroidBackend> backend) {
  std::lock_guard lock(BackendMutex());
  BackendSlot() = backend ? std::move(backend) : std::make_shared<DesktopAndroidBackend>();
}

// Returns a shared_ptr copy, so the lock is released before the backend is called and the backend
// survives the call even if SetBackend replaces it meanwhile.
std::shared_ptr<AndroidBackend> AndroidBridge::Backend() {
  std::lock_guard lock(BackendMutex());
  return BackendSlot();
}

void AndroidBridge::SendMessage(std::string object_name, std::string method, std::string text) {
  // The strings are moved into the closure because it runs later, after the caller's own data may
  // be gone.
  MainThreadQueue::Post([object_name = std::move(object_name), method = std::move(method), text = std::move(text)] {
    // Looked up at delivery and not at posting, so an object created or destroyed in between is
    // taken as it then stands.
    Engine::GameObject* go = Engine::GameObject::Find(object_name);
    if (!go) {
      Engine::Debug::LogWarning("Android message " + method + " to a missing object " + object_name);
      return;
    }
    // A target may destroy components while it runs: walk a snapshot, skip the destroyed.
    for (Engine::Component* c : go->GetComponents<Engine::Component>()) {
      if (c->IsDestroyed()) continue;
      // AndroidMessageTarget is not derived from Component, so this cast goes sideways through the
      // component's real class and gives null for components that do not implement it.
      if (auto* t = dynamic_cast<AndroidMessageTarget*>(c)) t->OnAndroidMessage(method, text);
    }
  });
}

// The result is dropped whatever its kind, so this form suits void methods. Errors thrown by the
// backend still reach the caller.
void AndroidJavaClass::CallStatic(const std::string& method, const std::vector<JavaArg>& args) const {
  AndroidBridge::Backend()->CallStatic(class_name_, method, args);
}

std::optional<std::string> AndroidJavaClass::CallStaticString(const std::string& method,
                                                              const std::vector<JavaArg>& args) const {
  return ExpectText(AndroidBridge::Backend()->CallStatic(class_name_, method, args), class_name_ + "." + method);
}

// Unlike the text and object forms, nothing is an error here, because an int32 has no absent
// value.
std::int32_t AndroidJavaClass::CallStaticInt(const std::string& method, const std::vector<JavaArg>& args) const {
  return Expect<std::int32_t>(AndroidBridge::Backend()->CallStatic(class_name_, method, args),
                              class_name_ + "." + method);
}

bool AndroidJavaClass::CallStaticBool(const std::string& method, const std::vector<JavaArg>& args) const {
  return Expect<bool>(AndroidBridge::Backend()->CallStatic(class_name_, method, args), class_name_ + "." + method);
}

// Absence is handled before the kind check, as Expect would reject it.
std::optional<JavaObject> AndroidJavaClass::CallStaticObject(const std::string& method,
                                                             const std::vector<JavaArg>& args) const {
  const JavaValue v = AndroidBridge::Backend()->CallStatic(class_name_, method, args);
  if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
  return Expect<JavaObject>(v, class_name_ + "." + method);
}

// Goes to the backend with the object's handle and class. In error texts of the object calls, "#"
// marks an instance method, while static calls use a dot.
void AndroidJavaObject::Call(const std::string& method, const std::vector<JavaArg>& args) const {
  AndroidBridge::Backend()->Call(object_, method, args);
}

std::optional<std::string> AndroidJavaObject::CallString(const std::string& method,
                                                         const std::vector<JavaArg>& args) const {
  return ExpectText(AndroidBridge::Backend()->Call(object_, method, args), object_.ClassName + "#" + method);
}

std::int32_t AndroidJavaObject::CallInt(const std::string& method, const std::vector<JavaArg>& args) const {
  return Expect<std::int32_t>(AndroidBridge::Backend()->Call(object_, method, args), object_.ClassName + "#" + method);
}

bool AndroidJavaObject::CallBool(const std::string& method, const std::vector<JavaArg>& args) const {
  return Expect<bool>(AndroidBridge::Backend()->Call(object_, method, args), object_.ClassName + "#" + method);
}

}  // namespace Platform
