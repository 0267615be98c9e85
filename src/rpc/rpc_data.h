#pragma once
// RpcData: one RPC packet in memory, and RpcDataHelper, its byte codec.
//
// Layout (little-endian): u16 route (high byte 0 on send, ignored on receipt), u16 ticket,
// u8 has-result (any non-zero reads as set), then text fields (u16 byte count + UTF-8):
// service name, container type; route 1 adds the container id; route 2 adds the container
// id, an i64 entity id and the component name; then the method name; the payload is every
// remaining byte. A none or empty text is the count 0. The carrier gives the packet length.
//
// UnPack throws Platform::DecodeError when the packet is shorter than its header or a text
// runs past its end; Pack throws Platform::SerializerError for a text over 65,535 bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/serializer/record.h"
#include "rpc/rpc_types.h"

namespace Tarsk {

struct RpcData {
  RpcRouteType RouteType = RpcRouteType::ContainerStateless;
  std::uint16_t Ticket = 0;
  bool HasResult = false;
  std::string ServiceName;  // lower-cased by UnPack
  Tarsk::ContainerStateType ContainerStateType = Tarsk::ContainerStateType::Stateless;  // not on the wire
  std::string ContainerType;
  std::string ContainerId;     // routes 1 and 2
  std::int64_t EntityId = 0;   // route 2
  std::string ComponentName;   // route 2
  std::string MethodName;
  std::optional<Platform::Bytes> MethodData;
  std::int32_t MethodDataLen = 0;
  std::int32_t TotalDataLen = 0;  // set by UnPack; senders leave 0
};

class RpcDataHelper {
 public:
  static constexpr std::size_t MaxTextBytes = 65'535;

  static Platform::Bytes Pack(const RpcData& rpc_data, bool contain_fixedhead = false);

  // Exactly one packet in a new array; with contain_fixedhead, behind an i32 length of the
  // packet (not counting those 4 bytes). An empty payload writes nothing after the method name.
  static Platform::Bytes Pack(RpcRouteType rpc_routetype, std::uint16_t ticket, bool has_result,
                              std::string_view service_name, std::string_view container_type,
                              std::string_view container_id, std::int64_t entity_id,
                              std::string_view component_name, std::string_view method_name,
                              std::span<const std::uint8_t> method_data, bool contain_fixedhead = false);

  // The same, written into `out` (resized to the packet); reuses its capacity.
  static void PackInto(Platform::Bytes& out, RpcRouteType rpc_routetype, std::uint16_t ticket,
                       bool has_result, std::string_view service_name,
                       std::string_view container_type, std::string_view container_id,
                       std::int64_t entity_id, std::string_view component_name,
                       std::string_view method_name, std::span<const std::uint8_t> method_data,
                       bool contain_fixedhead = false);

  // Decodes the packet occupying `len` bytes of `buff` from `offset`; the payload is copied.
  static RpcData UnPack(std::span<const std::uint8_t> buff, std::size_t offset, std::size_t len);
  static RpcData UnPack(std::span<const std::uint8_t> packet) { return UnPack(packet, 0, packet.size()); }
  // The same into an existing record, every member rewritten and the capacity of its texts and
  // payload reused; after a DecodeError the record holds a mix of old and new members.
  static void UnPackInto(RpcData& d, std::span<const std::uint8_t> buff, std::size_t offset, std::size_t len);

  // Bytes a text field takes: 2 + UTF-8 length (2 for an empty text).
  static std::size_t GetStringLen(std::string_view s) { return 2 + s.size(); }

  // Writes a text field at `offset` of `buff`; returns the bytes written (GetStringLen).
  // Throws SerializerError when the text is over 65,535 bytes or does not fit in `buff`.
  static std::size_t WriteString(std::span<std::uint8_t> buff, std::size_t offset, std::string_view s);
};

}  // namespace Tarsk
