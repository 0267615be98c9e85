// libFuzzer target: the Protocol Buffers and JSON decoders on arbitrary bytes, over service
// messages and records of every member kind. A decoded value must re-encode to bytes that
// decode to the same encoding again.
#include <cstdlib>

#include "platform/serializer/serializer.h"
#include "rpc/module/gateway/b_gateway_auth.h"
#include "rpc/module/paycenter/b_pay_charge.h"
#include "rpc/module/paycenter/v_coin.h"
#include "rpc/module/ucenter/b_account_login.h"
#include "rpc/module/ucenter/b_account_taptap.h"
#include "rpc/module/ucenter/b_guest_access.h"
#include "rpc/module/ucenter/b_id_card.h"
#include "rpc/serialize_obj.h"

namespace FuzzRecords {
// Mixes scalars, lists, maps, pairs and optional blobs in one record. Children holds the record's
// own type, so the input decides how deep the nesting goes.
struct Kinds {
  std::optional<std::string> Text;
  std::vector<std::int32_t> Numbers;
  Platform::OrderedMap<std::int32_t, Platform::Bytes> Tags;
  std::vector<std::pair<std::string, std::optional<Platform::Bytes>>> Pairs;
  float F32 = 0;
  std::uint16_t U16 = 0;
  std::vector<std::shared_ptr<Kinds>> Children;
  std::optional<Platform::Bytes> Blob;
  Platform::DateTime When;
  std::vector<std::string> Texts;
};
// Boost.Describe exposes just the members named here; a new member has to be added to the list to
// be fuzzed.
BOOST_DESCRIBE_STRUCT(Kinds, (), (Text, Numbers, Tags, Pairs, F32, U16, Children, Blob, When, Texts))
}  // namespace FuzzRecords

namespace {

// DecodeError is the one accepted way to refuse input; any other exception escapes and counts as a
// finding.
template <class T>
void Proto(std::span<const std::uint8_t> in) {
  T v{};
  try {
    Platform::ProtoMerge(in, v);
  } catch (const Platform::DecodeError&) {
    return;
  }
  const Platform::Bytes once = Platform::ProtoEncode(v);
  // Compares two encodings, not the input, which may hold unknown fields or overlong varints.
  // Bytes are compared rather than values because a NaN never equals itself. The decode stands
  // outside the try, so refusing our own bytes is also a finding.
  if (Platform::ProtoEncode(Platform::ProtoDecode<T>(once)) != once) std::abort();
}

template <class T>
void Json(std::string_view in) {
  T v{};
  try {
    Platform::JsonMerge(in, v);
  } catch (const Platform::DecodeError&) {
    return;
  }
  const std::string once = Platform::JsonEncode(v);
  // Spacing and key order of the input may differ from ours, so here too the first encoding is the
  // reference.
  if (Platform::JsonEncode(Platform::JsonDecode<T>(once)) != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Without a selector byte, size - 1 would wrap round to a huge length.
  if (size == 0) return 0;
  const std::span<const std::uint8_t> in(data + 1, size - 1);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  // The first byte picks the decoder: 16 % 12 = 4 runs Kinds as Protocol Buffers. The divisor must
  // equal the number of cases, and changing it remaps saved inputs.
  switch (data[0] % 12) {
    case 0: Proto<Tarsk::UCenter::AccountLoginResponse>(in); break;
    case 1: Proto<Tarsk::UCenter::IdCardResponse>(in); break;
    case 2: Proto<Tarsk::Gateway::ClientAuthRequest>(in); break;
    case 3: Proto<Tarsk::PayCenter::GetUnFinishChargeListResponse>(in); break;
    case 4: Proto<FuzzRecords::Kinds>(in); break;
    case 5: Proto<Tarsk::SerializeObj<std::shared_ptr<Tarsk::UCenter::GuestAccessInfo>, std::optional<std::string>, double>>(in); break;
    case 6: Proto<Tarsk::PayCenter::VCoinMyInfo>(in); break;
    case 7: Json<Tarsk::UCenter::AccountLoginResponse>(text); break;
    case 8: Json<Tarsk::UCenter::TaptapProfileResponse>(text); break;
    case 9: Json<FuzzRecords::Kinds>(text); break;
    case 10: Json<Tarsk::Gateway::ClientAuthRequest>(text); break;
    // Parsing alone is tried here, with no round trip.
    case 11:
      try {
        (void)Platform::DateTime::ParseJsonText(text);
      } catch (const Platform::DecodeError&) {
      }
      break;
  }
  return 0;
}
