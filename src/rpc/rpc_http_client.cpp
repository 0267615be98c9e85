/*
 * Sends remote calls as HTTP POSTs and turns the responses into undecoded replies. The overloads
 * that take call info build the URL and hand over to those that take a finished one, which
 * serialize the arguments, log the URL and send through the shared client. A one-way call drops
 * the transfer task, while a call with reply goes on in a coroutine that checks the status and
 * unpacks the body. The client's configured serializer decides both the form of the request body
 * and how the reply is read.
 */
#include "rpc/rpc_http_client.h"

#include <utility>

#include "engine/log.h"
#include "platform/http/http_client.h"
#include "platform/serializer/json_serializer.h"
#include "rpc/rpc_call_table.h"

namespace Tarsk {

namespace {

// Builds the request without sending it. With no arguments, or when ToPayload yields nothing, the
// body is an empty string and Content-Length is "0". ToPayload may throw, and each caller deals
// with that in its own way.
Platform::HttpRequest MakePost(const std::string& url, const SerializeObj<>* so, SerializerType serializer) {
  Engine::Debug::Log(url);
  std::optional<Platform::Bytes> body;
  if (so) body = so->ToPayload(serializer);
  Platform::HttpRequest request;
  request.Method = "POST";
  request.Url = url;
  // Body is given a value even when there is no payload, because the Content-Length line below
  // dereferences it.
  request.Body = body ? std::string(body->begin(), body->end()) : std::string();
  request.Headers = {{"Accept", "application/octet-stream"},
                     {"Content-Type", "application/octet-stream"},
                     {"Content-Length", std::to_string(request.Body->size())}};
  return request;
}

// Bytes of the UTF-8 character that starts with lead; 0 for a byte that starts none.
std::size_t Utf8Length(unsigned char lead) {
  // The masks test the leading bits: 0xC3 & 0xE0 is 0xC0, so that byte starts a two-byte
  // character. Continuation bytes 0x80 to 0xBF match no test and give 0.
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// The Base64 text between the first and the last character of a Protocol Buffers reply.
std::string_view Unquote(std::string_view text) {
  const auto bad = [](const char* why) { return Platform::DecodeError(std::string("RpcHttpClient: ") + why); };
  if (text.empty()) throw bad("the Protocol Buffers reply is empty (fewer than two characters)");
  const std::size_t first = Utf8Length(static_cast<unsigned char>(text.front()));
  // Steps back over continuation bytes to the lead byte of the last character, so that a
  // multi-byte character is dropped whole.
  std::size_t last = text.size() - 1;
  while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
  // Only the two end characters are checked here; what lies between them is left to the Base64
  // decoder.
  if (first == 0 || last + Utf8Length(static_cast<unsigned char>(text[last])) != text.size())
    throw bad("the Protocol Buffers reply is not UTF-8 text");
  // A lone quote has first = 1 and last = 0 and fails. A pair of quotes has first = 1 and last = 1
  // and yields an empty text, which is a valid empty message.
  if (last < first) throw bad("the Protocol Buffers reply has fewer than two characters");
  return text.substr(first, last - first);
}

// Takes the task by value so that the coroutine frame owns it across the await. A failure of the
// transfer passes through unchanged; a finished response outside 2xx becomes RpcHttpStatusError.
Platform::Task<Platform::HttpResponse> Succeeded(Platform::Task<Platform::HttpResponse> sent) {
  Platform::HttpResponse response = co_await sent;
  if (!response.IsSuccess()) throw RpcHttpStatusError(response.Status, response.Error());
  co_return response;
}

// Called only for Json and Protobuf, so the else branch below means Protobuf.
Platform::Task<RpcReply> AwaitReply(Platform::Task<Platform::HttpResponse> sent, SerializerType serializer) {
  const Platform::HttpResponse response = co_await Succeeded(std::move(sent));
  RpcReply reply;
  reply.SerializerType = serializer;
  if (serializer == SerializerType::Json) {
    // HasValue is still false here, which marks the reply as carrying no data.
    if (response.Body.empty()) co_return reply;  // the default result
    reply.Data = Platform::Bytes(response.Body.begin(), response.Body.end());
  } else {
    const std::string_view base64 = Unquote(response.Body);
    try {
      reply.Data = Platform::detail::Base64Decode(base64, "reply");
    } catch (const Platform::DecodeError&) {
      throw Platform::DecodeError("RpcHttpClient: the Protocol Buffers reply is not Base64 text");
    }
  }
  reply.HasValue = true;
  co_return reply;
}

}  // namespace

RpcHttpClient::RpcHttpClient(IClient* client, std::string url) : Url(std::move(url)), Client(client) {}

std::string RpcHttpClient::EscapePart(std::string_view part) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(part.size());
  for (char ch : part) {
    // A plain char may be signed; without the cast, a byte above 0x7F could give a negative index
    // into the hex table. As an example, "|" is 0x7C and becomes "%7C".
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string RpcHttpClient::RouteText(const RpcInfoClientEngine& rpcinfo, const std::string& method_name) {
  // Lower-casing comes before escaping, so the hex digits of "%XX" stay upper-case. It touches
  // ASCII letters only and leaves UTF-8 bytes alone.
  std::string service = rpcinfo.TargetServiceName;
  for (char& c : service)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::string r = EscapePart(service) + "|" + EscapePart(rpcinfo.ContainerType) + "|";
  // Component calls carry the container id whatever the state type says. For a container call, the
  // id is present only when it is stateful, so a stateless one reads
  // "tarsk.ucenter|UCenter|GuestAccessRequest".
  if (!rpcinfo.ContainerOrEntity) {
    r += EscapePart(rpcinfo.ContainerId) + "|" + std::to_string(rpcinfo.EntityId) + "|" +
         EscapePart(rpcinfo.ComponentName) + "|";
  } else if (rpcinfo.ContainerStateType == ContainerStateType::Stateful) {
    r += EscapePart(rpcinfo.ContainerId) + "|";
  }
  return r + EscapePart(method_name);
}

std::string RpcHttpClient::UrlOf(const RpcInfoClientEngine& rpcinfo, const std::string& method_name,
                                 bool with_reply) const {
  // The endpoints begin with a slash, so Url should not end with one.
  const char* endpoint = rpcinfo.ContainerOrEntity ? (with_reply ? "/api/ccr?r=" : "/api/ccr2?r=")
                                                   : (with_reply ? "/api/cer?r=" : "/api/cer2?r=");
  return Url + endpoint + RouteText(rpcinfo, method_name);
}

Platform::Task<> RpcHttpClient::Request(const RpcInfoClientEngine& rpcinfo, const std::string& method_name,
                                        const SerializeObj<>* so) {
  return Request(UrlOf(rpcinfo, method_name, false), so);
}

Platform::Task<RpcReply> RpcHttpClient::RequestReply(const RpcInfoClientEngine& rpcinfo,
                                                     const std::string& method_name, const SerializeObj<>* so) {
  return RequestReply(UrlOf(rpcinfo, method_name, true), so);
}

// An exception from building the request reaches the caller directly, not through the returned
// task.
Platform::Task<> RpcHttpClient::Request(const std::string& url, const SerializeObj<>* so) {
  // The reply is never read: dropping the task leaves the transfer to finish unobserved.
  (void)Platform::HttpClient::Shared().Send(MakePost(url, so, RpcCallTable::SerializerOf(Client)));
  return Platform::Task<>::CompletedTask();
}

Platform::Task<RpcReply> RpcHttpClient::RequestReply(const std::string& url, const SerializeObj<>* so) {
  Platform::Task<Platform::HttpResponse> sent;
  // Unlike the one-way form, errors raised while building or sending are put into the task, so a
  // caller sees them when awaiting.
  try {
    sent = Platform::HttpClient::Shared().Send(MakePost(url, so, RpcCallTable::SerializerOf(Client)));
  } catch (...) {
    return Platform::Task<RpcReply>::FromException(std::current_exception());
  }
  // The body was built with the value read before sending; this one governs the reply. For a
  // serializer other than the two below, the transfer task is dropped and the POST runs on
  // unobserved.
  const SerializerType serializer = RpcCallTable::SerializerOf(Client);  // read again once sent
  if (serializer != SerializerType::Json && serializer != SerializerType::Protobuf)
    return Platform::Task<RpcReply>::FromResult(RpcReply{});  // the default, nothing awaited
  return AwaitReply(std::move(sent), serializer);
}

}  // namespace Tarsk
