/*
 * Sends requests through the shared HTTP client and turns a missing reply into an absent result
 * instead of an exception. The calls of WebRequestAwaiter pass through Succeeded, which also
 * rejects statuses outside 2xx, while GetRawData keeps the bytes of any reply received. Bodies are
 * logged before decoding, so a text that fails to decode can still be found in the log.
 */
#include "shell/updater/web_request.h"

namespace Tarsk {

std::string BodyForLog(std::string_view body) {
  if (body.size() <= LogBodyLimit) return std::string(body);
  // body[cut] is the first byte left out. While it is a UTF-8 continuation byte the cut would
  // split a character, so it moves back to that character's first byte: a three-byte character at
  // 255 to 257 moves the cut from 256 to 255.
  std::size_t cut = LogBodyLimit;
  while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80) --cut;
  return std::string(body.substr(0, cut)) + "...(" + std::to_string(body.size()) + " bytes)";
}

namespace detail {

Platform::Task<SentReply> SendOrError(Platform::Task<Platform::HttpResponse> request) {
  SentReply out;
  try {
    out.Response = co_await request;
  } catch (const Platform::HttpError& e) {
    // An address that cannot be sent is the caller's error, so it fails the task; other HTTP
    // errors become text in Error.
    if (e.Kind() == Platform::HttpErrorKind::InvalidRequest) throw;
    out.Error = e.what();
  }
  co_return out;
}

Platform::Task<Platform::HttpResponse> Send(std::string method, std::string url, std::optional<std::string> body,
                                            Platform::HttpHeaders headers) {
  Platform::HttpRequest r;
  r.Method = std::move(method);
  r.Url = std::move(url);
  r.Body = std::move(body);
  r.Headers = std::move(headers);
  // Limits the whole exchange, which the stall limit alone would not do for a slow but steady
  // reply.
  r.TotalTimeoutSeconds = RequestTimeoutSeconds;
  return Platform::HttpClient::Shared().Send(std::move(r));
}

}  // namespace detail

namespace {

// The reply of a request that succeeded (a 2xx), or absent after logging why not.
Platform::Task<std::optional<Platform::HttpResponse>> Succeeded(Platform::Task<Platform::HttpResponse> request) {
  auto sent = co_await detail::SendOrError(std::move(request));
  if (!sent.Response) {
    Engine::Debug::Log(sent.Error);
    co_return std::nullopt;
  }
  if (!sent.Response->IsSuccess()) {
    Engine::Debug::Log(sent.Response->Error());
    co_return std::nullopt;
  }
  co_return std::move(sent.Response);
}

}  // namespace

Platform::Task<std::optional<std::vector<std::uint8_t>>> HttpClient2::GetRawData(std::string url) {
  Engine::Debug::Log(url);
  // Goes to the client directly rather than through detail::Send, so a long download is not cut
  // off by RequestTimeoutSeconds.
  auto sent = co_await detail::SendOrError(Platform::HttpClient::Shared().Get(url));
  if (!sent.Response) co_return std::nullopt;
  co_return sent.Response->Bytes();
}

Platform::Task<std::optional<MapStr>> WebRequestAwaiter::RequestGet(std::string url) {
  Engine::Debug::Log("url:" + url);
  auto r = co_await Succeeded(detail::Send("GET", url));
  if (!r) co_return std::nullopt;
  Engine::Debug::Log("Form Get complete: " + BodyForLog(r->Text()));
  co_return Platform::JsonDecode<MapStr>(r->Text());
}

Platform::Task<std::optional<std::vector<std::uint8_t>>> WebRequestAwaiter::RequestGetRaw(std::string url) {
  Engine::Debug::Log("url:" + url);
  auto r = co_await Succeeded(detail::Send("GET", url));
  if (!r) co_return std::nullopt;
  // The array's type, not its content.
  Engine::Debug::Log("Form Get complete: Byte[" + std::to_string(r->Body.size()) + "]");
  co_return r->Bytes();
}

Platform::Task<std::optional<MapStr>> WebRequestAwaiter::RequestPost(std::string url, std::string json_args) {
  Engine::Debug::Log("url:" + url);
  Platform::HttpHeaders headers;
  headers.emplace_back("Content-Type", "application/json");
  auto r = co_await Succeeded(detail::Send("POST", url, std::move(json_args), std::move(headers)));
  if (!r) co_return std::nullopt;
  Engine::Debug::Log("Form Post complete: " + BodyForLog(r->Text()));
  co_return Platform::JsonDecode<MapStr>(r->Text());
}

}  // namespace Tarsk
