#pragma once
// The shell's awaitable HTTP calls over the shared HTTP client (Platform::HttpClient::Shared()).
//
// HttpClient2 (configuration centre, data-configuration archive; also offered to the logic):
//   GetRawData(url)  the reply's bytes whatever the status; absent when nothing was received.
//   Get<T>(url)      the reply text decoded as JSON into T; absent when the text is empty
//                    (after logging "Get<TResult> Error=" and the error text).
//   Post<T>(url)     POST of an empty form; the reply text decoded into T; absent when empty.
// WebRequestAwaiter (route file; also offered to the logic): absent for any request that did
// not succeed (no reply, or a status outside 2xx), after logging the error text.
//   RequestGet(url) / RequestGetRaw(url) / RequestPost(url, json_args)
//
// Every call logs the address it calls at information level before sending. Besides the
// client's connect and stall limits, every call but GetRawData ends after RequestTimeoutSeconds. Reply bodies in
// log lines are cut to LogBodyLimit bytes, since replies may carry tokens. An address that
// cannot be sent at all (Platform::HttpError of kind InvalidRequest) and a reply that is not
// valid JSON for the expected type (Platform::DecodeError) fail the returned task.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/log.h"
#include "engine/simple_name.h"
#include "platform/http/http_client.h"
#include "platform/serializer/json_serializer.h"
#include "platform/serializer/ordered_map.h"
#include "platform/task/task.h"

namespace Tarsk {

using MapStr = Platform::OrderedMap<std::string, std::string>;

// Body text for a log line: whole up to LogBodyLimit bytes, else cut (on a UTF-8 boundary)
// and followed by "...(N bytes)".
inline constexpr std::size_t LogBodyLimit = 256;
std::string BodyForLog(std::string_view body);
inline constexpr long RequestTimeoutSeconds = 60;

namespace detail {
// The reply of a request that must not fail for a missing reply: the error text instead.
struct SentReply {
  std::optional<Platform::HttpResponse> Response;
  std::string Error;
};
Platform::Task<SentReply> SendOrError(Platform::Task<Platform::HttpResponse> request);
// GET, or POST of body with headers, limited to RequestTimeoutSeconds.
Platform::Task<Platform::HttpResponse> Send(std::string method, std::string url, std::optional<std::string> body = {},
                                            Platform::HttpHeaders headers = {});

template <class T>
std::string ValueText(const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    return v;
  } else if constexpr (std::is_arithmetic_v<T>) {
    return std::to_string(v);
  } else {
    return Engine::SimpleName<T>();
  }
}
}  // namespace detail

class HttpClient2 {
 public:
  static Platform::Task<std::optional<std::vector<std::uint8_t>>> GetRawData(std::string url);

  template <class T>
  static Platform::Task<std::optional<T>> Get(std::string url) {
    Engine::Debug::Log(url);
    auto sent = co_await detail::SendOrError(detail::Send("GET", url));
    const std::string text = sent.Response ? sent.Response->Text() : std::string();
    if (text.empty()) {
      Engine::Debug::Log("Get<TResult> Error=" + (sent.Error.empty() && sent.Response ? sent.Response->Error() : sent.Error));
      co_return std::nullopt;
    }
    Engine::Debug::Log("Get<TResult>=" + BodyForLog(text));
    T value = Platform::JsonDecode<T>(text);
    Engine::Debug::Log("Get<TResult>=" + BodyForLog(text) + "," + detail::ValueText(value));
    co_return value;
  }

  template <class T>
  static Platform::Task<std::optional<T>> Post(std::string url) {
    Engine::Debug::Log(url);
    Platform::HttpHeaders form;
    form.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    auto sent = co_await detail::SendOrError(detail::Send("POST", url, std::string(), std::move(form)));
    if (!sent.Response || sent.Response->Text().empty()) co_return std::nullopt;
    co_return Platform::JsonDecode<T>(sent.Response->Text());
  }
};

class WebRequestAwaiter {
 public:
  static Platform::Task<std::optional<MapStr>> RequestGet(std::string url);
  static Platform::Task<std::optional<std::vector<std::uint8_t>>> RequestGetRaw(std::string url);
  static Platform::Task<std::optional<MapStr>> RequestPost(std::string url, std::string json_args);
};

}  // namespace Tarsk
