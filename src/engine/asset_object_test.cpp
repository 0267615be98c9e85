/*
 * Follows assets through validation and destruction by letting their hooks write numbers into a
 * vector owned by the test. One test covers the queued destroy that takes effect at the end of a
 * frame, the other the immediate destroy and an owner that lets go early. The exact vector
 * contents show which hooks ran, how often and in what order.
 */
#include "engine/asset_object.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/log.h"
#include "testing/engine_fixture.h"

namespace {

class AssetObjectTest : public Testing::EngineFixture {};

// Logs 1 for a validation and 2 for a destruction. The log pointer is borrowed, so the vector must
// outlive any hook call that uses it.
struct Palette : Engine::AssetObject {
  static constexpr Engine::AssetMenu CreateAssetMenu{"Tests/Palette", "MyPalette"};
  std::vector<int>* log = nullptr;
  bool throw_on_destroy = false;
  void OnValidate() override {
    if (log) log->push_back(1);
  }
  void OnDestroy() override {
    if (log) log->push_back(2);
    Engine::Destroy(this);  // from inside its own hook: nothing more happens
    Engine::DestroyImmediate(this);
    // Thrown last, so the log entry and the nested destroy calls have already happened when the
    // exception escapes.
    if (throw_on_destroy) throw std::runtime_error("hook failed");
  }
};

TEST_F(AssetObjectTest, DestroyRunsTheHookOnceAtTheEndOfTheFrameAndHandlesGoAbsent) {
  std::vector<int> log;
  auto palette = Engine::AssetObject::CreateFromMenu<Palette>();
  palette->log = &log;
  palette->throw_on_destroy = true;
  EXPECT_EQ(palette->Name(), "MyPalette");
  Engine::Handle<Engine::AssetObject> handle(palette.get());
  palette->Validate();
  Engine::Destroy(palette.get());
  // Destroy has only queued the asset; until Frame runs, the handle still resolves.
  EXPECT_TRUE(handle);
  EXPECT_TRUE(palette->IsDestroyPending());
  Engine::LogCapture capture;
  Frame();
  EXPECT_TRUE(palette->IsDestroyed());
  EXPECT_FALSE(handle);
  EXPECT_TRUE(capture.Contains("hook failed"));
  palette->Validate();               // a destroyed asset is not validated
  Engine::DestroyImmediate(palette.get());  // nor destroyed twice
  // One 1 from the first Validate and one 2 from the frame's end; the later Validate and
  // DestroyImmediate added nothing.
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

TEST_F(AssetObjectTest, DestroyImmediateAndReleasedOwners) {
  std::vector<int> log;
  auto a = Engine::AssetObject::Create<Palette>();
  a->log = &log;
  EXPECT_EQ(a->Name(), "");
  Engine::DestroyImmediate(a.get());
  EXPECT_TRUE(a->IsDestroyed());
  EXPECT_EQ(log, (std::vector<int>{2}));
  // A destroy queued for an asset whose owner lets go before the frame ends does nothing.
  auto b = Engine::AssetObject::Create<Palette>();
  b->log = &log;
  Engine::Destroy(b.get());
  b.reset();
  Frame();
  // The single 2 still comes from the first asset.
  EXPECT_EQ(log, (std::vector<int>{2}));
}

}  // namespace
