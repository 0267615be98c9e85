#pragma once
// GuiTextureLoader: downloads textures for the logic on this behaviour.
//
// Load(url, cb) sends a texture request (platform/texture/web_texture.h) and waits for it across
// frames. On success cb, when set, receives (url, texture). On failure (no reply, an HTTP error
// status, a body that is no PNG or JPEG, an image past the texture caps or a body past
// MaxTextureBytes) it logs at error level "DownloadTexture Error: <error>，Url=<url>" and cb is not
// called. Either way the request is disposed of when it ends.
//
// Downloads run on the behaviour, as routines do: disabling or destroying it cancels the ones in
// flight (the transfer is aborted at the next poll; no callback, no log line), and Load on a
// loader that is not active and enabled logs the error line at once ("the loader is not active").
// Requests go through HttpClient::Shared() (polled by the frame loop) unless SetHttpClient names
// another client. Main thread only.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/texture.h"
#include "platform/http/http_client.h"

namespace Tarsk {

class GuiTextureLoader : public Engine::Behaviour {
 public:
  using Callback = std::function<void(const std::string& url, std::shared_ptr<Engine::Texture2D> texture)>;
  static constexpr std::size_t MaxTextureBytes = 64u << 20;

  void Load(std::string url, Callback cb);

  // The client every loader sends with; null: HttpClient::Shared().
  static void SetHttpClient(Platform::HttpClient* client);

 protected:
  void OnDisable() override { CancelAll(); }
  void OnDestroy() override { CancelAll(); }

 private:
  void CancelAll();
  std::vector<std::shared_ptr<bool>> in_flight_;  // cancellation flags of the running downloads
};

}  // namespace Tarsk
