// libFuzzer target: the entity sync decoders on server bytes (the first byte picks EntityData,
// NetworkSyncBinlog or NetworkSyncEntityData). Checked: what decodes encodes to bytes that decode
// to the same value (EntityData by value, the sync records by their encoding).

#include "entity/entity_data.h"
#include "platform/serializer/serializer.h"
#include "testing/fuzz_check.h"

namespace {

template <class T>
void RoundTrip(std::span<const std::uint8_t> in) {
  T v;
  try {
    Platform::ProtoMerge(in, v);
  } catch (const Platform::DecodeError&) {
    return;
  }
  const Platform::Bytes once = Platform::ProtoEncode(v);
  if (Platform::ProtoEncode(Platform::ProtoDecode<T>(once)) != once) Testing::FuzzFail("encoding is not stable");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> in(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      Tarsk::EntityData d;
      try {
        d = Tarsk::EntityData::Decode(in);
      } catch (const Platform::DecodeError&) {
        return 0;
      }
      const Platform::Bytes once = d.Encode();
      if (!(Tarsk::EntityData::Decode(once) == d)) Testing::FuzzFail("EntityData does not decode back to itself");
      break;
    }
    case 1: RoundTrip<Tarsk::NetworkSyncBinlog>(in); break;
    case 2: RoundTrip<Tarsk::NetworkSyncEntityData>(in); break;
  }
  return 0;
}
