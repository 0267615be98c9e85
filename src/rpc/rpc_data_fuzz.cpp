// libFuzzer target: RpcDataHelper::UnPack on arbitrary bytes, then a pack round trip.
#include <cstdlib>

#include "platform/serializer/serializer_error.h"
#include "rpc/rpc_data.h"

// Feeds one input through decode, encode and decode again. A DecodeError is a normal refusal and
// ends the run; another exception escapes and counts as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> in(data, size);
  Tarsk::RpcData d;
  try {
    d = Tarsk::RpcDataHelper::UnPack(in, 0, size);
  } catch (const Platform::DecodeError&) {
    return 0;
  }
  if (d.TotalDataLen != static_cast<std::int32_t>(size)) std::abort();
  const Platform::Bytes again = Tarsk::RpcDataHelper::Pack(d);
  const Tarsk::RpcData d2 = Tarsk::RpcDataHelper::UnPack(again);
  // Compares decoded fields, not raw bytes, because UnPack lower-cases the service name and
  // ignores the route's high byte.
  if (d2.MethodName != d.MethodName || d2.MethodData != d.MethodData || d2.ServiceName != d.ServiceName ||
      d2.EntityId != d.EntityId || again.size() > size)
    std::abort();
  return 0;
}
