/*
 * Runs the loader against a local HTTP server with a private client, so transfers advance only
 * when a test polls. One test mixes good, malformed and faulty replies and matches callbacks and
 * error lines to them; the other cancels stalled transfers. Both start the loads, call Settle to
 * run them to their end, then look at the captured log.
 */
#include "ui/gui_ext/gui_texture_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "engine/log.h"
#include "platform/http/http_client.h"
#include "testing/engine_fixture.h"
#include "testing/http_server.h"
#include "testing/run_tool.h"

namespace Tarsk {
namespace {

using Engine::GameObject;

// A PPM of w x h pixels, pixel i being (i, 2i, 3i) mod 256.
std::string Ppm(int w, int h) {
  std::string p = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  // The mask wraps large products: pixel 100 has a third channel of 300, stored as 44.
  for (int i = 0; i < w * h; ++i)
    for (int k = 1; k <= 3; ++k) p += char((i * k) & 0xff);
  return p;
}

class GuiTextureLoaderThreadTest : public Testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Platform::HttpOptions o;
    // A stalled reply fails after about a second, well inside the 20 seconds that Settle allows.
    o.StallTimeoutSeconds = 1;
    client = std::make_unique<Platform::HttpClient>(o);
    GuiTextureLoader::SetHttpClient(client.get());
  }
  void TearDown() override {
    // The loader keeps a raw pointer to the client, so it is unset before the client is destroyed.
    GuiTextureLoader::SetHttpClient(nullptr);
    client.reset();
    EngineFixture::TearDown();
  }
  // Frames until the client has nothing in flight and the queue is drained.
  void Settle() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      // Idleness is sampled before Frame, so one more frame runs after the last transfer ends and
      // the waiting coroutines can report their results.
      const bool idle = client->Poll() == 0;
      Frame();
      if (idle) return;
      client->Wait(20);
    }
    ADD_FAILURE() << "downloads did not end";
  }
  Testing::HttpServer server;
  std::unique_ptr<Platform::HttpClient> client;
};

TEST_F(GuiTextureLoaderThreadTest, DownloadsCallBackAndFailuresLogTheErrorLine) {
  server.Put("/a.png", Testing::RunTool("pnmtopng", Ppm(3, 2)), "image/png");
  server.Put("/b.jpg", Testing::RunTool("cjpeg -quality 100", Ppm(16, 8)), "image/jpeg");
  server.Put("/page.png", "<html>moved</html>", "text/html");
  // One pixel wider than the cap: the expected error below names 8193 pixels.
  server.Put("/wide.png", Testing::RunTool("pnmtopng", Ppm(Engine::Texture2D::MaxSide + 1, 1)), "image/png");
  server.Put("/cut.png", Testing::RunTool("pnmtopng", Ppm(64, 64)), "image/png");
  server.SetFault("/cut.png", Testing::HttpFault::CutMidBody);
  server.Put("/stall.png", Testing::RunTool("pnmtopng", Ppm(4, 4)), "image/png");
  server.SetFault("/stall.png", Testing::HttpFault::Stall);
  auto* loader = GameObject::Create("Loader")->AddComponent<GuiTextureLoader>();
  std::vector<std::string> got;
  auto record = [&](const std::string& url, std::shared_ptr<Engine::Texture2D> t) {
    // Pixel (1, 0) is the first that is not black, so it also shows whether the channels are in
    // the right order.
    got.push_back(url.substr(url.rfind('/')) + " " + std::to_string(t->Width()) + "x" + std::to_string(t->Height()) +
                  " " + std::to_string(t->PixelRGBA(1, 0)));
  };
  Engine::LogCapture log;
  for (const char* path : {"/a.png", "/b.jpg", "/none.png", "/page.png", "/wide.png", "/cut.png", "/stall.png"})
    loader->Load(server.BaseUrl() + path, record);
  loader->Load(server.BaseUrl() + "/a.png", nullptr);  // no callback: nothing to call
  Settle();
  // Eight loads: two call back, five log an error, and the one with a null callback succeeds
  // silently.
  ASSERT_EQ(got.size(), 2u);
  std::sort(got.begin(), got.end());  // downloads run side by side and end in any order
  // Pixel 1 is (1, 2, 3) with opaque alpha, hence 0x010203ff. The sort puts "/a.png" first.
  EXPECT_EQ(got[0], "/a.png 3x2 " + std::to_string(0x010203ffu));
  EXPECT_EQ(got[1].substr(0, 12), "/b.jpg 16x8 ");  // JPEG pixels are near, not exact
  const std::string base = server.BaseUrl();
  const std::vector<std::string> errors = log.Texts(Engine::LogType::Error);
  ASSERT_EQ(errors.size(), 5u);
  // Matches the start and the end of a line separately, so an empty error text accepts whatever
  // wording stands between them.
  auto has = [&](const std::string& error, const std::string& path) {
    for (const auto& e : errors)
      if (e.rfind("DownloadTexture Error: " + error, 0) == 0 && e.ends_with("，Url=" + base + path)) return true;
    return false;
  };
  EXPECT_TRUE(has("HTTP/1.1 404 Not Found", "/none.png"));
  EXPECT_TRUE(has("Texture2D: the data is neither PNG nor JPEG", "/page.png"));
  EXPECT_TRUE(has("Texture2D: the image is 8193 x 1 pixels, above the limit", "/wide.png"));
  EXPECT_TRUE(has("", "/cut.png"));  // curl's wording of the cut connection
  EXPECT_TRUE(has("Operation too slow", "/stall.png"));  // the client's stall limit
  EXPECT_EQ(client->Running(), 0u);
}

TEST_F(GuiTextureLoaderThreadTest, DisablingOrDestroyingTheLoaderCancelsQuietly) {
  // A stalled reply keeps both transfers unfinished until the loaders go away.
  server.Put("/stall.png", Testing::RunTool("pnmtopng", Ppm(4, 4)), "image/png");
  server.SetFault("/stall.png", Testing::HttpFault::Stall);
  auto* a = GameObject::Create("A")->AddComponent<GuiTextureLoader>();
  auto* b = GameObject::Create("B")->AddComponent<GuiTextureLoader>();
  int calls = 0;
  Engine::LogCapture log;
  a->Load(server.BaseUrl() + "/stall.png", [&](auto&, auto) { ++calls; });
  b->Load(server.BaseUrl() + "/stall.png", [&](auto&, auto) { ++calls; });
  // Gives the client a turn with both requests before they are cancelled.
  client->Poll();
  a->SetEnabled(false);
  Engine::DestroyImmediate(b->GetGameObject());
  Settle();
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(log.Texts().empty());
  // The refusal is logged inside Load itself, so no Settle is needed before the check.
  a->Load(server.BaseUrl() + "/stall.png", [&](auto&, auto) { ++calls; });  // disabled: refused at once
  EXPECT_EQ(log.Texts(Engine::LogType::Error),
            (std::vector<std::string>{"DownloadTexture Error: the loader is not active，Url=" + server.BaseUrl() +
                                      "/stall.png"}));
  EXPECT_EQ(client->Running(), 0u);
}

}  // namespace
}  // namespace Tarsk
