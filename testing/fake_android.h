#pragma once
// A fake Java side for the Android bridge: records every call (class, static or object, method,
// arguments), answers from a script, and sends answers to a named scene object from another thread
// (they reach the object on the main thread, through the main-thread queue). Install() makes a new
// one the process-wide backend; AndroidBridge::SetBackend(nullptr) puts the desktop one back.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/android/android_bridge.h"

namespace Testing {

class FakeAndroid : public Platform::AndroidBackend {
 public:
  struct Record {
    std::string ClassName;
    bool Static = true;
    std::string Method;
    std::vector<Platform::JavaArg> Args;
    bool operator==(const Record&) const = default;
  };
  using Answer = std::function<Platform::JavaValue(const std::vector<Platform::JavaArg>&)>;

  static std::shared_ptr<FakeAndroid> Install();
  ~FakeAndroid() override;

  // The answer of class.method (static) or of method on any object of the class; unscripted calls
  // return nothing. Scripting "Instance" with Object(class) makes the Java object exist.
  void Script(const std::string& class_name, const std::string& method, Platform::JavaValue value);
  void Script(const std::string& class_name, const std::string& method, Answer answer);
  // A new object of the class (a fresh handle each time).
  Platform::JavaValue Object(const std::string& class_name);
  std::vector<Record> Calls() const;

  // Sends text to object_name's "CallBackResult" from another thread; returns once it is queued.
  void SendCallBackResult(const std::string& object_name, const std::string& text);

  Platform::JavaValue CallStatic(const std::string& class_name, const std::string& method,
                                 const std::vector<Platform::JavaArg>& args) override;
  Platform::JavaValue Call(const Platform::JavaObject& target, const std::string& method,
                           const std::vector<Platform::JavaArg>& args) override;

 private:
  Platform::JavaValue Answer_(const std::string& class_name, bool is_static, const std::string& method,
                              const std::vector<Platform::JavaArg>& args);
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, Answer> script_;
  std::vector<Record> calls_;
  std::uint64_t next_handle_ = 1;
};

}  // namespace Testing
