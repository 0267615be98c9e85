/*
 * Tests the loader against real package folders built around the sample module, which is signed
 * with a key pair generated for each test. The first group calls the single steps: module loading
 * and its refusals, the metadata list, the creation parameters and the linked module. The second
 * group runs LoadDll as a whole and drives the created logic frame by frame. Tasks advance only
 * when the test drains the main thread queue or calls OnUpdate, so every wait is a bounded loop.
 * The linked module list is shared by the process, so tests that use it clear it before and after.
 */
#include "shell/main/logic_loader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>

#include "engine/log.h"
#include "platform/module/module_loader.h"
#include "platform/module/module_signature.h"
#include "platform/task/main_thread_queue.h"
#include "testing/assets_package_builder.h"

namespace {

using Tarsk::LogicLoader;

// Reads in binary mode so the bytes match what gets signed and packed. A file that cannot be
// opened yields an empty string, which SetUp checks for.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Drains the main thread queue until the task completes, at most 100 times, so a stuck task fails
// the test instead of hanging it. The assertion returns only from this helper; the calling test
// carries on after a failure.
template <class T>
void Finish(const Platform::Task<T>& t) {
  for (int i = 0; i < 100 && !t.IsCompleted(); ++i) Platform::MainThreadQueue::Drain();
  ASSERT_TRUE(t.IsCompleted());
}

// Extracts the message of a failed task. The pointer must hold an exception, since rethrowing a
// null one is undefined; callers therefore use it after seeing a fault or inside a failure
// message, which gtest evaluates only when the assertion fails.
std::string ErrorOf(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  }
  return {};
}

// A real asset package folder holding the sample module and whatever a case adds or leaves out.
class LogicLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = ReadFile(TARSK_BINARY_DIR "/modules/libsample_logic.so");
    ASSERT_FALSE(image_.empty());
    keys_ = Platform::GenerateEd25519KeyPair();
  }
  // Drops work still queued by this test so that it cannot run during the next one.
  void TearDown() override { Platform::MainThreadQueue::Clear(); }

  // Returns the raw signature bytes as a string, because package contents are passed as strings.
  std::string Sign(const std::string& b) const {
    auto s = Platform::SignEd25519({reinterpret_cast<const std::uint8_t*>(b.data()), b.size()}, keys_.PrivateKeyPem);
    return {s.begin(), s.end()};
  }
  // files: location -> content.
  Tarsk::AssetLoader Package(const std::vector<std::pair<std::string, std::string>>& files) {
    Testing::PackageBuilder b("DefaultPackage", "1");
    int n = 0;
    // Files get the neutral names f0, f1 and so on, so the loader can find them only through the
    // location recorded in the package.
    for (const auto& [location, content] : files) b.Add("f" + std::to_string(n++), content, location);
    b.WriteTo(dir_.Path());
    // Replaces the package of any earlier call, so an earlier loader must no longer be used.
    package_ = std::make_unique<Platform::AssetPackage>("DefaultPackage", dir_.Path());
    package_->InitializeOffline();
    // The loader keeps a plain pointer to package_, which the fixture owns; it is valid until the
    // next Package call or the end of the test.
    return [p = package_.get()](std::string location) { return p->LoadAssetAsync(std::move(location)); };
  }

  // Declared before package_ and so destroyed after it: the folder outlives the package opened on
  // it.
  Testing::TempDir dir_;
  std::unique_ptr<Platform::AssetPackage> package_;
  std::string image_;
  Platform::Ed25519KeyPair keys_;
  Engine::LogCapture log_;
};

TEST_F(LogicLoaderTest, LoadsTheSignedModuleOfThePackage) {
  // The symbols may be empty, since their content is never looked at; the asset only has to be
  // there.
  auto load = Package({{Tarsk::kScriptDllLocation, image_},
                       {Tarsk::kScriptPdbLocation, ""},
                       {Tarsk::kScriptSigLocation, Sign(image_)}});
  auto task = LogicLoader::LoadHotUpdateModule(load, keys_.PublicKeyHex);
  Finish(task);
  ASSERT_FALSE(task.IsFaulted()) << ErrorOf(task.Exception());
  EXPECT_EQ(task.Result().FullName(), "Script, Version=1.0.0");
  EXPECT_NE(task.Result().FindType("SampleLogic.Entry"), nullptr);
  EXPECT_EQ(log_.Count(Engine::LogType::Error), 0u);
}

TEST_F(LogicLoaderTest, RefusedModulesStopAtAssemblyNull) {
  const std::string text = "not a module";
  // A signature over the right image made with a different private key: well formed, but it must
  // not verify against keys_.
  auto other = Platform::GenerateEd25519KeyPair();
  auto other_sig = Platform::SignEd25519({reinterpret_cast<const std::uint8_t*>(image_.data()), image_.size()},
                                         other.PrivateKeyPem);
  // One way for the load to fail. With no_key set, the load gets an empty public key in place of
  // the fixture's.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string reason;  // "" for a missing file: the package's own reason
    bool no_key = false;
  };
  const std::vector<std::pair<std::string, std::string>> good = {
      {Tarsk::kScriptDllLocation, image_}, {Tarsk::kScriptPdbLocation, ""}, {Tarsk::kScriptSigLocation, Sign(image_)}};
  const std::vector<Case> cases = {
      {"unsigned",
       {{Tarsk::kScriptDllLocation, image_}, {Tarsk::kScriptPdbLocation, ""}},
       "logic module refused: module is unsigned (no signature)"},
      {"bad signature",
       {{Tarsk::kScriptDllLocation, image_},
        {Tarsk::kScriptPdbLocation, ""},
        {Tarsk::kScriptSigLocation, std::string(other_sig.begin(), other_sig.end())}},
       "logic module refused: module signature does not verify against the configured public key"},
      {"not ELF",
       {{Tarsk::kScriptDllLocation, text}, {Tarsk::kScriptPdbLocation, ""}, {Tarsk::kScriptSigLocation, Sign(text)}},
       "logic module refused: module image is not an ELF file"},
      {"no module", {{Tarsk::kScriptPdbLocation, ""}}, ""},
      {"no symbols", {{Tarsk::kScriptDllLocation, image_}, {Tarsk::kScriptSigLocation, Sign(image_)}}, ""},
      // Secure by default: without a configured key even a well-signed module is refused, and
      // the reason says how to set one.
      {"no key", good,
       "logic module refused: no ModulePublicKey is set, so no module is trusted. Set \"ModulePublicKey\" in "
       "ClientCfg4Runtime to the 64 hex digits of your Ed25519 public key (tools/pack/make_key.sh makes a pair; "
       "tarsk_pack --key signs the module with its private half)",
       true},
  };
  for (const auto& c : cases) {
    // The log check below compares the complete list of errors, so lines from the previous case
    // have to go first.
    log_.Clear();
    // Each case rebuilds the package, which is possible because the previous case's task has
    // already completed.
    auto task = LogicLoader::LoadHotUpdateModule(Package(c.files), c.no_key ? "" : keys_.PublicKeyHex);
    Finish(task);
    ASSERT_TRUE(task.IsFaulted()) << c.name;
    // The reason travels in the failure (its step reports it); the loader's own line is the marker.
    EXPECT_EQ(log_.Texts(Engine::LogType::Error), std::vector<std::string>{"Assembly==null"}) << c.name;
    const std::string reason = ErrorOf(task.Exception());
    if (c.reason.empty()) {
      // Only the prefix is the loader's own; the text after it comes from the package.
      EXPECT_TRUE(reason.starts_with("logic module not loaded: ")) << c.name << reason;
    } else {
      EXPECT_EQ(reason, c.reason) << c.name;
    }
  }
}

TEST_F(LogicLoaderTest, MetadataListAndImages) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    bool ok;
  };
  // The failing cases stop at different points: "not JSON" in the parser, "not names" at an array
  // element that is a number, "missing image" only when "Assets/Arts/Aot/gone.dll.bytes" is
  // requested, and "no list" at the very first load.
  const std::vector<Case> cases = {
      {"empty list", {{Tarsk::kAotListLocation, "[]"}}, true},
      {"two images",
       {{Tarsk::kAotListLocation, R"(["mscorlib.dll","System.dll"])"},
        {"Assets/Arts/Aot/mscorlib.dll.bytes", "a"},
        {"Assets/Arts/Aot/System.dll.bytes", "b"}},
       true},
      {"missing image", {{Tarsk::kAotListLocation, R"(["gone.dll"])"}}, false},
      {"not JSON", {{Tarsk::kAotListLocation, "[oops"}}, false},
      {"not names", {{Tarsk::kAotListLocation, "[1]"}}, false},
      {"no list", {{"Assets/Other.bytes", "x"}}, false},
  };
  for (const auto& c : cases) {
    auto task = LogicLoader::LoadAot(Package(c.files));
    Finish(task);
    EXPECT_EQ(task.IsCompletedSuccessfully(), c.ok) << c.name;
  }
}

TEST(LogicLoaderParamsTest, CreationParamsInOrder) {
  auto cfg = Tarsk::ClientCfg4Runtime::FromJson(
      R"({"CurrentEnv":"Dev","ListGatewayUriInfo":[{"Name":"Dev","Value":"1.2.3.4","UseSsl":true},)"
      R"({"Name":"Pro","Value":"5.6.7.8","UseSsl":false}]})");
  using P = Tarsk::CreateParamMap;
  // Without a user record the environment comes from the runtime configuration: "Dev" has UseSsl
  // true, so use_ssl is "True".
  EXPECT_EQ(LogicLoader::BuildCreateParams(std::string("gw:1"), cfg, nullptr),
            (P{{"platform", "Android"}, {"is_editor", "False"}, {"gatewayuri", "gw:1"}, {"test_mode", "None"},
               {"testmode1_params", ""}, {"testmode2_params", ""}, {"use_ssl", "True"}}));
  Tarsk::ClientCfg4User user;
  // The user's "Pro" overrides the configured "Dev", and its UseSsl is false, so use_ssl turns to
  // "False".
  user.CurrentEnv = "Pro";
  user.TestMode = Tarsk::TestMode::TestMode2;
  user.TestMode2Params = "p2";
  auto p = LogicLoader::BuildCreateParams(std::nullopt, cfg, &user);
  // TestMode1Params was never set on the record, so it is listed without a value, unlike the empty
  // text in the case above.
  EXPECT_EQ(p, (P{{"platform", "Android"}, {"is_editor", "False"}, {"gatewayuri", std::nullopt},
                  {"test_mode", "TestMode2"}, {"testmode1_params", std::nullopt}, {"testmode2_params", "p2"},
                  {"use_ssl", "False"}}));
  // The lookup tells two situations apart: a parameter listed without a value gives a pointer to
  // an empty optional, an unlisted one gives null.
  ASSERT_NE(Tarsk::FindCreateParam(p, "gatewayuri"), nullptr);
  EXPECT_FALSE(Tarsk::FindCreateParam(p, "gatewayuri")->has_value());
  EXPECT_EQ(Tarsk::FindCreateParam(p, "nothing"), nullptr);
  EXPECT_EQ(*Tarsk::FindCreateParam(p, "testmode2_params"), "p2");
}

TEST(LogicLoaderParamsTest, ModulePublicKeyHasNoDefault) {
  EXPECT_EQ(Tarsk::ClientCfg4Runtime{}.GetModulePublicKey(), "");
  EXPECT_FALSE(Tarsk::ClientCfg4Runtime{}.UsesDemoModuleKey());
  auto cfg = Tarsk::ClientCfg4Runtime::FromJson(R"({"ModulePublicKey":"00ff"})");
  EXPECT_EQ(cfg.GetModulePublicKey(), "00ff");
  EXPECT_FALSE(cfg.UsesDemoModuleKey());
  EXPECT_EQ(Tarsk::ClientCfg4Runtime::FromJson(cfg.ToJson()).ModulePublicKey, "00ff");
  std::string demo(Platform::kDemoModulePublicKeyHex);
  // Changes the letter case so that the demo key has to be recognised however it is written. The
  // cast to unsigned char is needed because toupper is undefined for negative values.
  for (auto& c : demo) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(Tarsk::ClientCfg4Runtime::FromJson(R"({"ModulePublicKey":")" + demo + R"("})").UsesDemoModuleKey());
}

TEST_F(LogicLoaderTest, LinkedScriptIsFoundByName) {
  Platform::LinkedModules::Clear();
  EXPECT_FALSE(LogicLoader::FindLinkedScript());
  // With no module found, the line is still logged, with nothing after the equals sign.
  EXPECT_TRUE(log_.Contains("ass_entry="));
  Platform::ModuleBuilder b("Script", "3.0.0");
  Platform::LinkedModules::Add(Platform::Module(b.Build()));
  EXPECT_TRUE(LogicLoader::FindLinkedScript());
  EXPECT_TRUE(log_.Contains("ass_entry=Script, Version=3.0.0"));
  Platform::LinkedModules::Clear();
}

}  // namespace

namespace {

// Client.LoadDll end to end with the sample module: from the package (hot update) and linked.
class LoadDllTest : public LogicLoaderTest {
 protected:
  // Builds a context for the sample entry type whose callback stores the wrapper in the fixture,
  // where the tests can drive it.
  Tarsk::LoadDllContext Context(Tarsk::RuntimeMode mode, Tarsk::AssetLoader load) {
    Tarsk::LoadDllContext ctx;
    ctx.Mode = mode;
    ctx.Load = std::move(load);
    ctx.PublicKeyHex = keys_.PublicKeyHex;
    ctx.EntryClassName = "SampleLogic.Entry";
    ctx.CreateParams = {{"platform", "Android"}};
    ctx.SetAssemblesWrapper = [this](std::shared_ptr<Tarsk::AssemblesWrapper> w) { wrapper_ = std::move(w); };
    return ctx;
  }
  std::shared_ptr<Tarsk::AssemblesWrapper> wrapper_;
};

TEST_F(LoadDllTest, HotUpdateCreatesTheLogicWhichRunsWhileCreatePending) {
  // The empty metadata list is required: LoadDll reads it after the module, and without that asset
  // the load would fail before binding.
  auto load = Package({{Tarsk::kScriptDllLocation, image_},
                       {Tarsk::kScriptPdbLocation, ""},
                       {Tarsk::kScriptSigLocation, Sign(image_)},
                       {Tarsk::kAotListLocation, "[]"}});
  auto task = LogicLoader::LoadDll(Context(Tarsk::RuntimeMode::HotUpdate, load));
  // Waits for the wrapper rather than the task, because the task cannot complete until the updates
  // below have run.
  for (int i = 0; i < 20 && !wrapper_; ++i) Platform::MainThreadQueue::Drain();
  ASSERT_TRUE(wrapper_);
  // Created is already true here although the task of "Create" is still pending.
  EXPECT_TRUE(wrapper_->Created);
  EXPECT_TRUE(log_.Contains("SampleLogic: create param platform=Android"));
  // "Create" completes after three frames of "Update".
  int frames = 0;
  // The limit of 10 frames ends the loop if "Create" never completes; the exact count is checked
  // afterwards.
  while (!task.IsCompleted() && frames < 10) {
    wrapper_->OnUpdate(0.02f);
    ++frames;
    Platform::MainThreadQueue::Drain();
  }
  EXPECT_EQ(frames, 3);
  ASSERT_TRUE(task.IsCompletedSuccessfully()) << ErrorOf(task.Exception());
  wrapper_->OnUpdate(0.02f);
  // Three updates in the loop plus the one just made give 4, so updates keep reaching the logic
  // after "Create" has completed.
  EXPECT_EQ(wrapper_->GetLanguageParam("sample.frames"), "4");
  auto destroyed = wrapper_->Destroy();
  Finish(destroyed);
  EXPECT_TRUE(destroyed.IsCompletedSuccessfully());
  // After Destroy the wrapper no longer reaches the logic and answers with an empty text.
  EXPECT_EQ(wrapper_->GetLanguageParam("sample.frames"), "");
}

TEST_F(LoadDllTest, RefusedModuleStopsBeforeMetadataAndBinding) {
  // The signature is left out, so the module is refused as unsigned. There is no metadata list
  // either, but the load does not get that far.
  auto load = Package({{Tarsk::kScriptDllLocation, image_}, {Tarsk::kScriptPdbLocation, ""}});
  auto task = LogicLoader::LoadDll(Context(Tarsk::RuntimeMode::HotUpdate, load));
  Finish(task);
  EXPECT_TRUE(task.IsFaulted());
  EXPECT_TRUE(log_.Contains("Assembly==null"));
  EXPECT_FALSE(wrapper_);  // no wrapper: nothing went on with an absent module
}

TEST_F(LoadDllTest, ModeNoneUsesTheLinkedScriptOrFails) {
  Platform::LinkedModules::Clear();
  // Mode None never uses the asset loader, so a null one is accepted.
  auto missing = LogicLoader::LoadDll(Context(Tarsk::RuntimeMode::None, nullptr));
  Finish(missing);
  EXPECT_TRUE(missing.IsFaulted());
  EXPECT_TRUE(log_.Contains("ass_entry="));
  // LoadAssembles stores the wrapper before "Create" fails on the absent module, so a wrapper
  // exists that was never created.
  ASSERT_TRUE(wrapper_);
  EXPECT_FALSE(wrapper_->Created);

  auto loaded = Platform::LoadModuleFromMemory(
      {reinterpret_cast<const std::uint8_t*>(image_.data()), image_.size()},
      Platform::SignEd25519({reinterpret_cast<const std::uint8_t*>(image_.data()), image_.size()}, keys_.PrivateKeyPem),
      keys_.PublicKeyHex);
  Platform::LinkedModules::Add(loaded);
  // Drops the wrapper of the failed attempt, so the check below can pass only if the second load
  // stored its own.
  wrapper_.reset();
  auto task = LogicLoader::LoadDll(Context(Tarsk::RuntimeMode::None, nullptr));
  // No draining is needed first: mode None awaits no asset, so the wrapper is stored before
  // LoadDll returns.
  ASSERT_TRUE(wrapper_);
  EXPECT_TRUE(wrapper_->Created);
  EXPECT_TRUE(log_.Contains("ass_entry=Script, Version=1.0.0"));
  // The sample's "Create" needs three updates to complete, as in the hot update test.
  for (int i = 0; i < 3; ++i) wrapper_->OnUpdate(0.02f);
  Finish(task);
  EXPECT_TRUE(task.IsCompletedSuccessfully());
  // The logic is shut down and its wrapper released before the module leaves the linked list.
  Finish(wrapper_->Destroy());
  wrapper_.reset();
  Platform::LinkedModules::Clear();
}

}  // namespace
