/*
 * Forwards C++ calls to static methods of Java classes and hands their results back as optional
 * texts, numbers or flags. A singleton proxy looks its Java object up once, in its constructor;
 * Static() then gives that object's class for each call, or throws when there is none. The
 * NativeFun methods that have a fallback test object_ before they reach Static(), and the others
 * let it throw. Photo calls differ: they keep an object made on demand and call instance methods
 * on it. Answers travel the other way, through NativeReceiver to its Action.
 */
#include "shell/native/native.h"

#include <stdexcept>

#include "engine/log.h"

namespace Tarsk {
namespace {

// An absent result becomes nullopt. An exception from the call leaves the proxy's constructor, so
// the slot stays empty and the next Instance() tries again.
std::optional<Platform::AndroidJavaObject> LookUp(const Platform::AndroidJavaClass& cls) {
  if (auto o = cls.CallStaticObject("Instance")) return Platform::AndroidJavaObject(*o);
  return std::nullopt;
}

// Each T gets its own static, so the two proxies never share a slot. A unique_ptr is used so that
// Reset() can empty it and a later Instance() can fill it again.
template <class T>
std::unique_ptr<T>& Slot() {
  static std::unique_ptr<T> slot;
  return slot;
}

}  // namespace

// object_ is looked up through class_, so class_ must stay declared before object_ in the class:
// members are built in declaration order.
NativeFun::NativeFun() : class_(ClassName), object_(LookUp(class_)) {}

NativeFun& NativeFun::Instance() {
  auto& s = Slot<NativeFun>();
  // A failed lookup is kept too: an instance without a Java object stays in the slot until
  // Reset(). The constructor is private, so std::make_unique can't be used here.
  if (!s) s.reset(new NativeFun());
  return *s;
}

// References from an earlier Instance() dangle after this; callers must fetch the instance again.
void NativeFun::Reset() { Slot<NativeFun>().reset(); }

// The method name serves only the error text, for example "NativeFun.SetClipBoard: no Java
// object". Callers pass the same name again for the call itself, so keep the two equal.
Platform::AndroidJavaClass NativeFun::Static(const char* method) const {
  if (!object_) throw Platform::AndroidBridgeError(std::string("NativeFun.") + method + ": no Java object");
  return object_->GetClass();
}

// nullopt can mean that there is no Java object or that Java returned no text; HasJavaObject()
// tells the two apart.
std::optional<std::string> NativeFun::GetLocalString() const {
  return object_ ? Static("GetLocalString").CallStaticString("GetLocalString") : std::nullopt;
}
// The Java name differs from the C++ one here and in GetLocalCountryCode(). The strings must match
// the Java class, so renaming the C++ method must not change them.
std::optional<std::string> NativeFun::GetCountryCode() const {
  return object_ ? Static("GetCountryZipCode").CallStaticString("GetCountryZipCode") : std::nullopt;
}
std::optional<std::string> NativeFun::GetLocalCountryCode() const {
  return object_ ? Static("GetCountryNewZipCode").CallStaticString("GetCountryNewZipCode") : std::nullopt;
}
std::optional<std::string> NativeFun::GetLocalLanguage() const {
  return object_ ? Static("GetLocalLanguage").CallStaticString("GetLocalLanguage") : std::nullopt;
}
void NativeFun::InstallAPK(const std::string& file_path) const {
  if (object_) Static("InstallAPK").CallStatic("InstallAPK", {file_path});
}
std::int32_t NativeFun::GetSystemAPILevel() const {
  return object_ ? Static("GetSystemAPILevel").CallStaticInt("GetSystemAPILevel") : 21;
}
// There is no test of object_ from here on, so Static() throws when it is empty, and nullopt can
// only come from the Java side.
std::optional<std::string> NativeFun::GetValue() const { return Static("GetClipBoard").CallStaticString("GetClipBoard"); }
void NativeFun::SetValue(const std::string& text) const { Static("SetClipBoard").CallStatic("SetClipBoard", {text}); }
std::optional<std::string> NativeFun::SetSharedPreferences(const std::string& key, const std::string& value) const {
  return Static("SetSharedPreferences").CallStaticString("SetSharedPreferences", {key, value});
}
std::optional<std::string> NativeFun::GetSharedPreferences(const std::string& key) const {
  return Static("GetSharedPreferences").CallStaticString("GetSharedPreferences", {key});
}
// Arguments are matched by position: key, value, then package. The getter below leaves out the
// value but keeps the order.
std::optional<std::string> NativeFun::SetOtherPkgSharedPreferences(const std::string& key, const std::string& value,
                                                                   const std::string& pkg_name) const {
  return Static("SetOtherPkgSharedPreferences").CallStaticString("SetOtherPkgSharedPreferences", {key, value, pkg_name});
}
std::optional<std::string> NativeFun::GetOtherPkgSharedPreferences(const std::string& key,
                                                                   const std::string& pkg_name) const {
  return Static("GetOtherPkgSharedPreferences").CallStaticString("GetOtherPkgSharedPreferences", {key, pkg_name});
}
bool NativeFun::HasPermission(const std::string& permission) const {
  return Static("HasPermission").CallStaticBool("HasPermission", {permission});
}
// The text goes to Java as one argument, and nothing comes back from this call.
void NativeFun::RequestUserPermissionList(const std::string& permission) const {
  Static("RequestPermissions").CallStatic("RequestPermissions", {permission});
}
void NativeFun::OpenStoreUrl(const std::string& market_url, const std::string& web_url) const {
  Static("OpenStoreUrl").CallStatic("OpenStoreUrl", {market_url, web_url});
}
std::optional<std::string> NativeFun::GetMetaValue(const std::string& key) const {
  return Static("GetMetaValue").CallStaticString("GetMetaValue", {key});
}

NativeGroMore::NativeGroMore() : class_(ClassName), object_(LookUp(class_)) {}

NativeGroMore& NativeGroMore::Instance() {
  auto& s = Slot<NativeGroMore>();
  if (!s) s.reset(new NativeGroMore());
  return *s;
}

void NativeGroMore::Reset() { Slot<NativeGroMore>().reset(); }

// No NativeGroMore method tests object_ first, so each of them throws without the Java object.
Platform::AndroidJavaClass NativeGroMore::Static(const char* method) const {
  if (!object_) throw Platform::AndroidBridgeError(std::string("NativeGroMore.") + method + ": no Java object");
  return object_->GetClass();
}

void NativeGroMore::CacheAd(const std::string& ad_code, const std::string& order_id, const std::string& user_id) const {
  Static("CacheAd").CallStatic("CacheAd", {ad_code, order_id, user_id});
}
void NativeGroMore::ShowAd() const { Static("ShowAd").CallStatic("ShowAd"); }
bool NativeGroMore::EnableAd() const { return Static("EnableAd").CallStaticBool("EnableAd"); }

// Nothing is looked up yet, because the Java "Instance" call needs the arguments of the first
// photo.
NativeTakePhoto::NativeTakePhoto() : class_(ClassName) {}

// Size, name and path go only to "Instance"; the method itself is called without arguments. When
// "Instance" yields nothing, photo_ stays empty and the next call tries again with its own
// arguments. Once photo_ is set, this class never clears it.
void NativeTakePhoto::Take(const char* method, std::int32_t w, std::int32_t h, const std::string& name,
                           const std::string& path) {
  if (!photo_) {
    if (auto o = class_.CallStaticObject("Instance", {w, h, name, path})) photo_.emplace(*o);
  }
  if (!photo_) {
    Engine::Debug::LogError("TakePhoto Is Null");
    return;
  }
  photo_->Call(method);
}

void NativeTakePhoto::takeNewPhoto(std::int32_t photo_width, std::int32_t photo_height, const std::string& photo_name,
                                   const std::string& photo_finalpath) {
  Take("takeNewPhoto", photo_width, photo_height, photo_name, photo_finalpath);
}

void NativeTakePhoto::takeExistPhoto(std::int32_t photo_width, std::int32_t photo_height,
                                     const std::string& photo_name, const std::string& photo_finalpath) {
  Take("takeExistPhoto", photo_width, photo_height, photo_name, photo_finalpath);
}

void NativeReceiver::CallBackResult(const std::string& json_ret) {
  // This comes before the Action check, so an answer leaves a line even when nobody takes it.
  // size() counts bytes, not characters.
  Engine::Debug::Log("NativeReceiver json_ret=" +
                     (LogAnswers ? json_ret : "(" + std::to_string(json_ret.size()) + " bytes)"));
  // Calling an empty std::function would throw std::bad_function_call, which doesn't say what is
  // missing.
  if (!Action) throw std::logic_error("NativeReceiver: Action is not set");
  Action(json_ret);
}

// Messages with another method name are dropped without a log line.
void NativeReceiver::OnAndroidMessage(const std::string& method, const std::string& text) {
  if (method == "CallBackResult") CallBackResult(text);
}

}  // namespace Tarsk
