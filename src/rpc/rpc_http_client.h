#pragma once
// RpcHttpClient: each remote call is one HTTP POST through Platform::HttpClient::Shared().
//
// The address goes in the URL: "{Url}/api/ccr?r={r}" (container call with reply), ".../cer?r="
// (component call with reply), ".../ccr2?r=" and ".../cer2?r=" (one-way). r joins with "|" the
// lower-cased service name, the container type, the container id (stateful containers only) and
// the method name; component calls: service, container type, container id, entity id, component
// name, method name. Each part is percent-encoded (upper-case hex) outside A-Z a-z 0-9 - . _ ~,
// so plain names travel as they are and a "|", "#", "&", space or UTF-8 byte inside a part cannot
// change the route. The URL is written as an information line before sending; bodies never are.
// Headers "Accept", "Content-Type" (both "application/octet-stream") and "Content-Length", in that
// order; the body is the envelope in the serializer configured at the time of the call.
//
// A call with reply fails with the HTTP facility's error (refused, cut, stalled), with
// RpcHttpStatusError (its status line) for a reply that is not 2xx, and with a DecodeError for a
// reply that does not decode: under Protocol Buffers the body is a quoted Base64 text (its first
// and last characters are dropped whatever they are; fewer than two characters, non-Base64 text,
// or bytes that are no message of the result type fail), under JSON an empty body is the default
// result. With another serializer the call completes at once with the default result. One-way
// calls complete at once; their transfer finishes unobserved. No time-out of its own: the HTTP
// facility's connect and stall limits hold. Main thread only.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/task/task.h"
#include "rpc/i_client.h"
#include "rpc/i_rpcer.h"
#include "rpc/rpc_types.h"
#include "rpc/serialize_obj.h"

namespace Tarsk {

// A reply whose status is not 2xx; what() is its status line ("HTTP/1.1 404 Not Found").
class RpcHttpStatusError : public std::runtime_error {
 public:
  RpcHttpStatusError(long status, const std::string& status_line) : std::runtime_error(status_line), status_(status) {}
  long Status() const noexcept { return status_; }

 private:
  long status_;
};

class RpcHttpClient {
 public:
  // Stores both; nothing else happens. client must outlive the transport.
  RpcHttpClient(IClient* client, std::string url);

  // A one-way call: completed at once. Serializer errors are thrown.
  Platform::Task<> Request(const RpcInfoClientEngine& rpcinfo, const std::string& method_name,
                           const SerializeObj<>* so);
  template <class T>
  Platform::Task<T> RequestResponse(const RpcInfoClientEngine& rpcinfo, const std::string& method_name,
                                    const SerializeObj<>* so) {
    co_return DecodeRpcReply<T>(co_await RequestReply(rpcinfo, method_name, so));
  }
  // The same call, its reply undecoded (for IRpcer::RequestReply). Serializer errors fail the task.
  Platform::Task<RpcReply> RequestReply(const RpcInfoClientEngine& rpcinfo, const std::string& method_name,
                                        const SerializeObj<>* so);

  // The forms that take the finished URL.
  Platform::Task<> Request(const std::string& url, const SerializeObj<>* so);
  Platform::Task<RpcReply> RequestReply(const std::string& url, const SerializeObj<>* so);

  // r for a call, its parts escaped.
  static std::string RouteText(const RpcInfoClientEngine& rpcinfo, const std::string& method_name);
  // One part of r: every byte outside A-Z a-z 0-9 - . _ ~ as "%XX".
  static std::string EscapePart(std::string_view part);
  // The URL of a call.
  std::string UrlOf(const RpcInfoClientEngine& rpcinfo, const std::string& method_name, bool with_reply) const;

  std::string Url;
  IClient* Client = nullptr;
};

}  // namespace Tarsk
