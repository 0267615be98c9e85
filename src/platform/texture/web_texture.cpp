/*
 * Collects an HTTP body in memory up to a byte limit and decodes it into a texture. The body
 * callback and the coroutine share a flag, which tells an abort for size from other HTTP failures.
 */
#include "platform/texture/web_texture.h"

#include <cstdint>
#include <span>
#include <utility>

namespace Platform {

Task<std::shared_ptr<Engine::Texture2D>> DownloadTexture(std::string url, HttpClient& client,
                                                         WebTextureOptions options) {
  auto body = std::make_shared<std::string>();
  auto too_big = std::make_shared<bool>(false);
  HttpRequest request;
  request.Url = url;
  request.StallTimeoutSeconds = options.StallTimeoutSeconds;
  request.IsCancelled = std::move(options.IsCancelled);
  request.OnBody = [body, too_big, max = options.MaxBytes](std::string_view chunk) {
    // The body never grows past max, so the subtraction cannot wrap. With max 4096 and 4000 bytes
    // held, a chunk of 96 fits and one of 97 stops the transfer.
    if (chunk.size() > max - body->size()) {
      *too_big = true;
      return false;
    }
    body->append(chunk);
    return true;
  };
  const std::string limit = "the texture body is larger than " + std::to_string(options.MaxBytes) + " bytes";
  HttpResponse reply;
  try {
    reply = co_await client.Send(std::move(request));
  } catch (const HttpError&) {
    if (*too_big) throw WebTextureError(limit);
    throw;
  }
  if (!reply.IsSuccess()) throw WebTextureError(reply.Error());
  auto texture = Engine::Texture2D::Decode(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(body->data()), body->size()));
  texture->SetName(std::move(url));
  co_return texture;
}

}  // namespace Platform
