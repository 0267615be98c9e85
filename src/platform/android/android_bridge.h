#pragma once
// The seam to the phone's own platform code: proxies of Java classes and objects whose calls go to
// one process-wide backend, and messages from the Java side to a named scene object.
//
// Calls take text, int32 and bool arguments in order and return text (absent allowed), int32, bool
// or an object (absent allowed). A call the backend cannot make, or whose result has another kind,
// throws AndroidBridgeError. The default backend is the desktop one: there is no Java side, every
// static "Instance" yields no object and every other call throws. The engine (or a test) installs
// another with AndroidBridge::SetBackend; calls are made on the main thread.
//
// Messages (AndroidBridge::SendMessage) may come from any thread; they are queued to the main
// thread (MainThreadQueue) and there handed to every AndroidMessageTarget component of the first
// active object with that name. A message to no object is dropped with a warning.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace Platform {

class AndroidBridgeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A Java object held by the backend: its class and the backend's handle.
struct JavaObject {
  std::string ClassName;
  std::uint64_t Handle = 0;
  bool operator==(const JavaObject&) const = default;
};

using JavaArg = std::variant<std::string, std::int32_t, bool>;
// What a call returned; monostate for nothing (void, absent text or absent object).
using JavaValue = std::variant<std::monostate, std::string, std::int32_t, bool, JavaObject>;

class AndroidBackend {
 public:
  virtual ~AndroidBackend() = default;
  virtual JavaValue CallStatic(const std::string& class_name, const std::string& method,
                               const std::vector<JavaArg>& args) = 0;
  virtual JavaValue Call(const JavaObject& target, const std::string& method, const std::vector<JavaArg>& args) = 0;
};

// No Java side: "Instance" yields nothing, everything else throws.
class DesktopAndroidBackend final : public AndroidBackend {
 public:
  JavaValue CallStatic(const std::string& class_name, const std::string& method,
                       const std::vector<JavaArg>& args) override;
  JavaValue Call(const JavaObject& target, const std::string& method, const std::vector<JavaArg>& args) override;
};

// A component that receives messages from the Java side by method name.
class AndroidMessageTarget {
 public:
  virtual ~AndroidMessageTarget() = default;
  virtual void OnAndroidMessage(const std::string& method, const std::string& text) = 0;
};

class AndroidBridge {
 public:
  // Null restores the desktop backend.
  static void SetBackend(std::shared_ptr<AndroidBackend> backend);
  static std::shared_ptr<AndroidBackend> Backend();
  // Thread-safe; delivered on the main thread.
  static void SendMessage(std::string object_name, std::string method, std::string text);
};

// Static calls of one Java class.
class AndroidJavaClass {
 public:
  explicit AndroidJavaClass(std::string class_name) : class_name_(std::move(class_name)) {}
  const std::string& ClassName() const { return class_name_; }

  void CallStatic(const std::string& method, const std::vector<JavaArg>& args = {}) const;
  std::optional<std::string> CallStaticString(const std::string& method, const std::vector<JavaArg>& args = {}) const;
  std::int32_t CallStaticInt(const std::string& method, const std::vector<JavaArg>& args = {}) const;
  bool CallStaticBool(const std::string& method, const std::vector<JavaArg>& args = {}) const;
  std::optional<JavaObject> CallStaticObject(const std::string& method, const std::vector<JavaArg>& args = {}) const;

 private:
  std::string class_name_;
};

// Calls on one Java object.
class AndroidJavaObject {
 public:
  explicit AndroidJavaObject(JavaObject object) : object_(std::move(object)) {}
  const JavaObject& Object() const { return object_; }
  // The static calls of the object's own class.
  AndroidJavaClass GetClass() const { return AndroidJavaClass(object_.ClassName); }

  void Call(const std::string& method, const std::vector<JavaArg>& args = {}) const;
  std::optional<std::string> CallString(const std::string& method, const std::vector<JavaArg>& args = {}) const;
  std::int32_t CallInt(const std::string& method, const std::vector<JavaArg>& args = {}) const;
  bool CallBool(const std::string& method, const std::vector<JavaArg>& args = {}) const;

 private:
  JavaObject object_;
};

}  // namespace Platform
