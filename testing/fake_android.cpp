/*
 * Stands in for the Java side of the Android bridge in tests. Static and object calls both go
 * through Answer_, which records the call and then looks up a scripted answer by class and method
 * name. One mutex guards the script, the call list and the handle counter, so calls may come from
 * several threads.
 */
#include "testing/fake_android.h"

#include <thread>

namespace Testing {

std::shared_ptr<FakeAndroid> FakeAndroid::Install() {
  auto fake = std::make_shared<FakeAndroid>();
  Platform::AndroidBridge::SetBackend(fake);
  return fake;
}

FakeAndroid::~FakeAndroid() = default;

void FakeAndroid::Script(const std::string& class_name, const std::string& method, Platform::JavaValue value) {
  // The fixed value is wrapped in a function that ignores its arguments, so both kinds of script
  // share one table.
  Script(class_name, method, [value](const std::vector<Platform::JavaArg>&) { return value; });
}

void FakeAndroid::Script(const std::string& class_name, const std::string& method, Answer answer) {
  std::lock_guard lock(mutex_);
  // Scripting the same class and method again replaces the earlier answer.
  script_[{class_name, method}] = std::move(answer);
}

Platform::JavaValue FakeAndroid::Object(const std::string& class_name) {
  std::lock_guard lock(mutex_);
  return Platform::JavaObject{class_name, next_handle_++};
}

std::vector<FakeAndroid::Record> FakeAndroid::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void FakeAndroid::SendCallBackResult(const std::string& object_name, const std::string& text) {
  // The join holds the caller until SendMessage has returned on the other thread.
  std::thread([object_name, text] { Platform::AndroidBridge::SendMessage(object_name, "CallBackResult", text); })
      .join();
}

Platform::JavaValue FakeAndroid::Answer_(const std::string& class_name, bool is_static, const std::string& method,
                                         const std::vector<Platform::JavaArg>& args) {
  // The answer is copied under the lock but run after its release. It may therefore call Script,
  // Object or Calls itself, which would deadlock on this non-recursive mutex if the lock were
  // still held.
  Answer answer;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back({class_name, is_static, method, args});
    if (auto it = script_.find({class_name, method}); it != script_.end()) answer = it->second;
  }
  return answer ? answer(args) : Platform::JavaValue{};
}

Platform::JavaValue FakeAndroid::CallStatic(const std::string& class_name, const std::string& method,
                                            const std::vector<Platform::JavaArg>& args) {
  return Answer_(class_name, true, method, args);
}

Platform::JavaValue FakeAndroid::Call(const Platform::JavaObject& target, const std::string& method,
                                      const std::vector<Platform::JavaArg>& args) {
  // Lookup uses the class name and not the handle, so two objects of one class get the same
  // answers, and the record does not tell them apart.
  return Answer_(target.ClassName, false, method, args);
}

}  // namespace Testing
