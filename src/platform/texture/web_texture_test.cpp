/*
 * Downloads images from a local HTTP server with a real client and checks the decoded pixels and
 * the type of each failure. Nothing moves by itself: RunUntilDone polls the client and drains the
 * main thread queue until a task completes, and FailureOf then turns the task's exception into
 * text to compare.
 */
#include "platform/texture/web_texture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/task/main_thread_queue.h"
#include "testing/http_server.h"
#include "testing/run_tool.h"

namespace {

using Platform::HttpClient;
using Platform::MainThreadQueue;
using Platform::Task;

// Draining after each poll lets continuations posted by that poll run in the same turn. The wait
// is skipped once the task is done, and after 20 seconds the loop gives up and returns false.
template <class T>
bool RunUntilDone(HttpClient& client, const Task<T>& task) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!task.IsCompleted()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    client.Poll();
    MainThreadQueue::Drain();
    if (!task.IsCompleted()) client.Wait(20);
  }
  return true;
}

// The handler for E must come first, since the std::exception handler would catch it too; that one
// marks an error of another type with a prefix.
template <class E, class T>
std::string FailureOf(const Task<T>& t) {
  try {
    t.Result();
  } catch (const E& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("wrong kind: ") + e.what();
  }
  return "no failure";
}

class WebTextureThreadTest : public ::testing::Test {
 protected:
  void TearDown() override { MainThreadQueue::Clear(); }
  Testing::HttpServer server;
  HttpClient client;
};

TEST_F(WebTextureThreadTest, DownloadsDecodeAndFailuresKeepTheirKind) {
  // The length 17 is 11 bytes of header plus two pixels of three bytes each.
  server.Put("/a.png", Testing::RunTool("pnmtopng", std::string("P6\n2 1\n255\n\x10\x20\x30\x40\x50\x60", 17)),
             "image/png");
  // The reply is a success with a PNG path, so the failure has to come from decoding the body.
  server.Put("/page.png", "<html>moved</html>", "text/html");
  auto ok = Platform::DownloadTexture(server.BaseUrl() + "/a.png", client);
  auto missing = Platform::DownloadTexture(server.BaseUrl() + "/none.png", client);
  auto html = Platform::DownloadTexture(server.BaseUrl() + "/page.png", client);
  ASSERT_TRUE(RunUntilDone(client, ok));
  ASSERT_TRUE(RunUntilDone(client, missing));
  ASSERT_TRUE(RunUntilDone(client, html));
  auto tex = ok.Result();
  EXPECT_EQ(tex->Width(), 2);
  // The second pixel holds 40 50 60, with the opaque alpha ff in the lowest byte.
  EXPECT_EQ(tex->PixelRGBA(1, 0), 0x405060ffu);
  EXPECT_EQ(tex->Name(), server.BaseUrl() + "/a.png");
  EXPECT_EQ(FailureOf<Platform::WebTextureError>(missing), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(FailureOf<Engine::TextureError>(html), "Texture2D: the data is neither PNG nor JPEG");
  auto refused = Platform::DownloadTexture("http://127.0.0.1:1/x.png", client);
  ASSERT_TRUE(RunUntilDone(client, refused));
  EXPECT_NE(FailureOf<Platform::HttpError>(refused).rfind("wrong kind", 0), 0u);
}

TEST_F(WebTextureThreadTest, ABodyPastTheLimitIsAbortedAsItArrives) {
  std::string ppm = "P6\n64 64\n255\n";
  std::uint32_t seed = 1;
  for (int i = 0; i < 64 * 64 * 3; ++i) {  // noise, so the PNG stays large
    // Unsigned arithmetic wraps by definition, so every run produces the same noise.
    seed = seed * 1664525u + 1013904223u;
    ppm += char(seed >> 24);
  }
  const std::string png = Testing::RunTool("pnmtopng", ppm);
  ASSERT_GT(png.size(), 4096u);
  server.Put("/big.png", png, "image/png");
  Platform::WebTextureOptions small;
  small.MaxBytes = 4096;
  auto refused = Platform::DownloadTexture(server.BaseUrl() + "/big.png", client, small);
  Platform::WebTextureOptions exact;
  // The limit is inclusive: a body of exactly MaxBytes is accepted.
  exact.MaxBytes = png.size();
  auto fits = Platform::DownloadTexture(server.BaseUrl() + "/big.png", client, exact);
  ASSERT_TRUE(RunUntilDone(client, refused));
  ASSERT_TRUE(RunUntilDone(client, fits));
  EXPECT_EQ(FailureOf<Platform::WebTextureError>(refused), "the texture body is larger than 4096 bytes");
  EXPECT_EQ(fits.Result()->Width(), 64);
}

}  // namespace
