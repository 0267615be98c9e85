/*
 * Checks the Java proxies, the answer receiver and the small bridges from the C++ side. Most tests
 * install a fake Java side, script what its methods return, make the calls and compare the full
 * record, so a missing, extra or reordered call fails as well. The singletons keep their first
 * lookup, so the fixture resets them around each test, and a script for "Instance" has to be in
 * place before the first Instance(). Answers sent by the fake reach the receiver only when a frame
 * runs.
 */
#include "shell/native/native.h"

#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/player_prefs.h"
#include "platform/task/main_thread_queue.h"
#include "shell/bridge/bridges.h"
#include "testing/engine_fixture.h"
#include "testing/fake_android.h"

namespace Tarsk {
namespace {

using Platform::JavaArg;
using Call = Testing::FakeAndroid::Record;

// Runs a task to its end and returns its result. The result is read straight after the call, so
// this suits only tasks that finish without waiting for a later frame.
template <class T>
T Await(Platform::Task<T> t) {
  std::optional<T> out;
  // The lambda is a temporary that is gone after this statement, while a coroutine may outlive it.
  // Task and result are therefore parameters, which the coroutine frame holds, and not captures.
  [](Platform::Task<T> t, std::optional<T>& out) -> Platform::Task<void> { out = co_await t; }(std::move(t), out);
  EXPECT_TRUE(out.has_value());
  return *out;
}

class NativeTest : public Testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    NativeFun::Reset();
    NativeGroMore::Reset();
  }
  void TearDown() override {
    // The proxies let go of their Java objects while the backend that supplied them is still
    // installed.
    NativeFun::Reset();
    NativeGroMore::Reset();
    Platform::AndroidBridge::SetBackend(nullptr);
    // A static flag, so a test that turns it on would otherwise change the log lines of later
    // tests.
    NativeReceiver::LogAnswers = false;
    EngineFixture::TearDown();
  }
};

TEST_F(NativeTest, WithoutTheJavaSideNativeFunFallsBack) {
  // No fake is installed, so the lookup finds nothing; Instance() still succeeds and only the
  // later calls differ.
  NativeFun& f = NativeFun::Instance();
  EXPECT_FALSE(f.HasJavaObject());
  EXPECT_EQ(f.GetSystemAPILevel(), 21);
  EXPECT_EQ(f.GetLocalLanguage(), std::nullopt);
  EXPECT_EQ(f.GetLocalString(), std::nullopt);
  EXPECT_EQ(f.GetCountryCode(), std::nullopt);
  EXPECT_EQ(f.GetLocalCountryCode(), std::nullopt);
  EXPECT_NO_THROW(f.InstallAPK("x.apk"));
  EXPECT_NO_THROW(f.NativeOperate(NativeOperateType::Pay));
  // From here on the methods have no fallback value and must throw.
  EXPECT_THROW(f.GetValue(), Platform::AndroidBridgeError);
  EXPECT_THROW(f.SetValue("t"), Platform::AndroidBridgeError);
  EXPECT_THROW(f.HasPermission("p"), Platform::AndroidBridgeError);
  EXPECT_THROW(f.OpenStoreUrl("m", "w"), Platform::AndroidBridgeError);
  EXPECT_THROW(f.GetMetaValue("k"), Platform::AndroidBridgeError);
  EXPECT_THROW(NativeGroMore::Instance().ShowAd(), Platform::AndroidBridgeError);
  // the desktop backend refuses plain calls too
  EXPECT_THROW(Platform::AndroidJavaClass("a.B").CallStaticInt("X"), Platform::AndroidBridgeError);
}

TEST_F(NativeTest, CallsGoToTheJavaClassWithTheirArgumentsInOrder) {
  auto fake = Testing::FakeAndroid::Install();
  const std::string fun = NativeFun::ClassName;
  // This must come before NativeFun::Instance(): an absent object would be remembered, and every
  // later call would fall back or throw.
  fake->Script(fun, "Instance", fake->Object(fun));
  fake->Script(fun, "GetSystemAPILevel", std::int32_t{33});
  fake->Script(fun, "GetClipBoard", std::string("clip"));
  fake->Script(fun, "HasPermission", true);
  fake->Script(fun, "GetSharedPreferences", Platform::JavaValue{});  // absent text
  NativeFun& f = NativeFun::Instance();
  EXPECT_TRUE(f.HasJavaObject());
  EXPECT_EQ(f.GetSystemAPILevel(), 33);
  EXPECT_EQ(f.GetValue(), "clip");
  EXPECT_TRUE(f.HasPermission("camera"));
  EXPECT_EQ(f.GetSharedPreferences("k"), std::nullopt);
  f.SetOtherPkgSharedPreferences("k", "v", "pkg");
  f.OpenStoreUrl("market://x", "https://y");
  EXPECT_EQ(f.GetLocalString(), std::nullopt);  // unscripted: nothing
  // Scripted after the proxy was made, which works because replies are looked up at the time of
  // the call.
  fake->Script(fun, "GetLocalLanguage", std::int32_t{1});
  EXPECT_THROW(f.GetLocalLanguage(), Platform::AndroidBridgeError);  // an int where text was due
  // The second field is true for a static call and false for one on an object. The call that threw
  // is recorded too, so GetLocalLanguage ends the list; HasJavaObject() leaves no entry.
  const std::vector<Call> expected = {
      {fun, true, "Instance", {}},
      {fun, true, "GetSystemAPILevel", {}},
      {fun, true, "GetClipBoard", {}},
      {fun, true, "HasPermission", {JavaArg{std::string("camera")}}},
      {fun, true, "GetSharedPreferences", {JavaArg{std::string("k")}}},
      {fun, true, "SetOtherPkgSharedPreferences", {std::string("k"), std::string("v"), std::string("pkg")}},
      {fun, true, "OpenStoreUrl", {std::string("market://x"), std::string("https://y")}},
      {fun, true, "GetLocalString", {}},
      {fun, true, "GetLocalLanguage", {}},
  };
  EXPECT_EQ(fake->Calls(), expected);
  EXPECT_EQ(&NativeFun::Instance(), &f);  // looked up once
}

TEST_F(NativeTest, GroMoreAndPhotos) {
  auto fake = Testing::FakeAndroid::Install();
  const std::string gro = NativeGroMore::ClassName;
  const std::string photo = NativeTakePhoto::ClassName;
  fake->Script(gro, "Instance", fake->Object(gro));
  fake->Script(gro, "EnableAd", true);
  // Instance() is used twice here, but the expected record holds a single "Instance" for this
  // class.
  NativeGroMore::Instance().CacheAd("ad", "order", "user");
  EXPECT_TRUE(NativeGroMore::Instance().EnableAd());

  // The constructor makes no Java call, so the record shows nothing for it.
  NativeTakePhoto p;
  Engine::LogCapture log;
  p.takeNewPhoto(1, 2, "n", "f");  // no photo object yet: Instance yields nothing
  EXPECT_TRUE(log.Contains("TakePhoto Is Null"));
  fake->Script(photo, "Instance", fake->Object(photo));
  p.takeNewPhoto(10, 20, "a.jpg", "/p");
  // 30, 40, "b.jpg" and "/q" appear nowhere in the expected record: the object made with 10 and 20
  // is reused.
  p.takeExistPhoto(30, 40, "b.jpg", "/q");
  const std::vector<Call> expected = {
      {gro, true, "Instance", {}},
      {gro, true, "CacheAd", {std::string("ad"), std::string("order"), std::string("user")}},
      {gro, true, "EnableAd", {}},
      {photo, true, "Instance", {std::int32_t{1}, std::int32_t{2}, std::string("n"), std::string("f")}},
      {photo, true, "Instance", {std::int32_t{10}, std::int32_t{20}, std::string("a.jpg"), std::string("/p")}},
      {photo, false, "takeNewPhoto", {}},
      {photo, false, "takeExistPhoto", {}},  // the first call's object, no arguments
  };
  EXPECT_EQ(fake->Calls(), expected);
}

TEST_F(NativeTest, AnswersFromAnotherThreadReachTheReceiverOnTheMainThread) {
  auto fake = Testing::FakeAndroid::Install();
  // The object's name is the address the fake sends to below, so the two strings must match.
  auto* go = Engine::GameObject::Create("NativeReceiver");
  auto* r = go->AddComponent<NativeReceiver>();
  std::vector<std::string> got;
  r->Action = [&](const std::string& s) { got.push_back(s); };
  Engine::LogCapture log;
  fake->SendCallBackResult("NativeReceiver", R"({"token":"secret"})");
  EXPECT_TRUE(got.empty());  // not inside the Java thread
  // Running a frame delivers the queued message on the main thread.
  Frame();
  EXPECT_EQ(got, std::vector<std::string>{R"({"token":"secret"})"});
  // {"token":"secret"} is 18 bytes: two braces, a colon, 7 for the quoted key and 8 for the quoted
  // value.
  EXPECT_TRUE(log.Contains("NativeReceiver json_ret=(18 bytes)"));
  EXPECT_FALSE(log.ContainsSubstring("secret"));
  NativeReceiver::LogAnswers = true;
  // A direct call skips the queue, so no frame is needed before the check.
  r->CallBackResult("shown");
  EXPECT_TRUE(log.Contains("NativeReceiver json_ret=shown"));
  // to a missing object: a warning, nothing else
  fake->SendCallBackResult("Nobody", "x");
  Frame();
  // The first answer and "shown"; the message to "Nobody" adds none.
  EXPECT_EQ(got.size(), 2u);
  r->Action = nullptr;
  EXPECT_THROW(r->CallBackResult("x"), std::logic_error);
}

TEST_F(NativeTest, Bridges) {
  PrefsBridge::SetInt("i", 7);
  PrefsBridge::SetString("s", "t");
  PrefsBridge::SetFloat("f", 0.5f);
  EXPECT_EQ(PrefsBridge::GetInt("i", 0), 7);
  // Reading through PlayerPrefs shows that the bridge writes to the same store and keeps none of
  // its own.
  EXPECT_EQ(Engine::PlayerPrefs::GetString("s"), "t");
  // 0.5 has an exact binary form, so comparing with == is sound.
  EXPECT_EQ(PrefsBridge::GetFloat("f", 0), 0.5f);
  EXPECT_EQ(PrefsBridge::GetString("none", "d"), "d");
  PrefsBridge::DeleteKey("i");
  EXPECT_FALSE(PrefsBridge::HasKey("i"));
  PrefsBridge::Save();
  PrefsBridge::DeleteAll();
  EXPECT_FALSE(PrefsBridge::HasKey("s"));
  EXPECT_TRUE(Await(VideoBridge::Play("u", 1, 2)));
  EXPECT_TRUE(Await(WXLoginBridge::ShowPolicy()));
  EXPECT_EQ(Await(WXLoginBridge::LoginCode()), "");
  // Without Info the login yields a null pointer; once Info is set below, the login hands out its
  // data.
  EXPECT_EQ(Await(WXLoginBridge::Login()), nullptr);
  WXLoginBridge::Info = std::make_shared<UCenter::DeviceInfo>();
  WXLoginBridge::Info->Id = "dev";
  EXPECT_EQ(Await(WXLoginBridge::Login())->Id, "dev");
  // Info is static and would otherwise still be set for later tests.
  WXLoginBridge::Info.reset();
}

}  // namespace
}  // namespace Tarsk
