#pragma once
// The web texture: an image downloaded over HTTP and decoded into an engine texture.
//
// DownloadTexture completes (on the main thread, through the client's polling) with the decoded
// texture, named after the url. It fails with HttpError when no reply came (see http_client.h),
// with WebTextureError carrying the status line (e.g. "HTTP/1.1 404 Not Found") for a reply that
// is not a success, and with Engine::TextureError for a body that is no PNG or JPEG, is cut short
// or is larger than the texture caps. Bodies are bounded by the client's MaxBodyBytes.
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/texture.h"
#include "platform/http/http_client.h"
#include "platform/task/task.h"

namespace Platform {

class WebTextureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Task<std::shared_ptr<Engine::Texture2D>> DownloadTexture(std::string url, HttpClient& client = HttpClient::Shared());

}  // namespace Platform
