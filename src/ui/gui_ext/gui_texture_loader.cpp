/*
 * Runs each download as a spawned coroutine that shares a bool flag with the loader that started
 * it. Load registers the flag, CancelAll raises it, and Download checks it before reporting an
 * outcome.
 */
#include "ui/gui_ext/gui_texture_loader.h"

#include <algorithm>
#include <exception>

#include "engine/log.h"
#include "platform/task/task.h"
#include "platform/texture/web_texture.h"

namespace Tarsk {

namespace {

// Not owned: a client set here must outlive the downloads that use it.
Platform::HttpClient* g_client = nullptr;

void LogFailure(const std::string& error, const std::string& url) {
  Engine::Debug::LogError("DownloadTexture Error: " + error + "，Url=" + url);
}

// Parameters are taken by value because the coroutine outlives the Load call that spawned it.
Platform::Task<> Download(std::string url, GuiTextureLoader::Callback cb, std::shared_ptr<bool> cancelled,
                          std::function<void()> done) {
  Platform::WebTextureOptions options;
  options.MaxBytes = GuiTextureLoader::MaxTextureBytes;
  options.IsCancelled = [cancelled] { return *cancelled; };
  std::shared_ptr<Engine::Texture2D> texture;
  std::string error;
  try {
    texture = co_await Platform::DownloadTexture(url, g_client ? *g_client : Platform::HttpClient::Shared(),
                                                 std::move(options));
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (*cancelled) co_return;  // the loader went away: nobody to tell
  // The flag leaves in_flight_ before cb runs, so a callback that disables the loader finds this
  // download already finished.
  done();
  if (!texture) {
    LogFailure(error, url);
    co_return;
  }
  if (cb) cb(url, std::move(texture));
}

}  // namespace

void GuiTextureLoader::SetHttpClient(Platform::HttpClient* client) { g_client = client; }

void GuiTextureLoader::Load(std::string url, Callback cb) {
  if (!IsActiveAndEnabled()) return LogFailure("the loader is not active", url);
  auto cancelled = std::make_shared<bool>(false);
  in_flight_.push_back(cancelled);
  Engine::Handle<GuiTextureLoader> self(this);
  Platform::Spawn(Download(std::move(url), std::move(cb), cancelled, [self, cancelled] {
    if (GuiTextureLoader* l = self.Get()) std::erase(l->in_flight_, cancelled);
  }));
}

void GuiTextureLoader::CancelAll() {
  // Each coroutine co-owns its flag, so clearing the list leaves the raised value readable.
  for (auto& c : in_flight_) *c = true;
  in_flight_.clear();
}

}  // namespace Tarsk
