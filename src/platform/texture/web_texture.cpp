#include "platform/texture/web_texture.h"

#include <cstdint>
#include <span>
#include <utility>

namespace Platform {

Task<std::shared_ptr<Engine::Texture2D>> DownloadTexture(std::string url, HttpClient& client) {
  HttpResponse reply = co_await client.Get(url);
  if (!reply.IsSuccess()) throw WebTextureError(reply.Error());
  auto texture = Engine::Texture2D::Decode(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(reply.Body.data()), reply.Body.size()));
  texture->SetName(std::move(url));
  co_return texture;
}

}  // namespace Platform
