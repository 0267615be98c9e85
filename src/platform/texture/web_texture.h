#pragma once
// The web texture: an image downloaded over HTTP and decoded into an engine texture.
//
// DownloadTexture completes (on the main thread, through the client's polling) with the decoded
// texture, named after the url. It fails with HttpError when no reply came (see http_client.h),
// with WebTextureError carrying the status line (e.g. "HTTP/1.1 404 Not Found") for a reply that
// is not a success, and with Engine::TextureError for a body that is no PNG or JPEG, is cut short
// or is larger than the texture caps. A body longer than WebTextureOptions::MaxBytes is aborted
// as it arrives (WebTextureError "the texture body is larger than N bytes"), so no more than that
// is ever held; IsCancelled, asked at every poll, aborts the transfer ("Request cancelled").
#include <cstddef>
#include <functional>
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

struct WebTextureOptions {
  std::size_t MaxBytes = 64u << 20;
  long StallTimeoutSeconds = 0;  // 0: the client's
  std::function<bool()> IsCancelled;
};

Task<std::shared_ptr<Engine::Texture2D>> DownloadTexture(std::string url, HttpClient& client = HttpClient::Shared(),
                                                         WebTextureOptions options = {});

}  // namespace Platform
