/*
 * Turns RPC calls into a compact little-endian packet and back. A packet holds route, ticket and
 * result flag, then texts with a 16-bit length before each, with some fields present only for
 * certain routes; the payload comes last and has no length, so it is whatever remains. Packing
 * checks and sums all sizes first and then writes without bounds checks, so the sizing and writing
 * steps must stay in agreement. Unpacking trusts no length and checks before each read, and it can
 * refill an existing record to reuse its buffers.
 */
#include "rpc/rpc_data.h"

#include <cstring>

#include "platform/serializer/serializer_error.h"

namespace Tarsk {
namespace {

// PutText cuts the length to 16 bits, so a text of 65536 bytes would be announced as 0 long.
// Callers must run this check first.
void CheckText(const char* what, std::string_view s) {
  if (s.size() > RpcDataHelper::MaxTextBytes)
    throw Platform::SerializerError(std::string("RpcData: ") + what + " is " + std::to_string(s.size()) +
                                    " bytes, longer than a text field can hold (65535)");
}

// Low byte first: 0x0102 is written as 02 01. There is no bounds check; the caller has already
// sized the buffer.
inline std::uint8_t* PutU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  return p + 2;
}

inline std::uint8_t* PutText(std::uint8_t* p, std::string_view s) {
  p = PutU16(p, static_cast<std::uint16_t>(s.size()));
  // An empty view may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!s.empty()) std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// Bounded reader over one packet.
class PacketReader {
 public:
  PacketReader(const std::uint8_t* p, std::size_t n) : begin_(p), p_(p), end_(p + n) {}
  std::size_t Read() const { return static_cast<std::size_t>(p_ - begin_); }
  std::size_t Left() const { return static_cast<std::size_t>(end_ - p_); }

  void Need(std::size_t n, const char* what) const {
    // Compares with the bytes left instead of advancing the pointer first, so a huge n cannot
    // overflow.
    if (n > Left())
      throw Platform::DecodeError(std::string("RpcData: packet too short for ") + what + " at offset " +
                                  std::to_string(Read()) + " (" + std::to_string(Left()) + " bytes left)");
  }
  std::uint16_t U16(const char* what) {
    Need(2, what);
    const std::uint16_t v = static_cast<std::uint16_t>(p_[0] | (p_[1] << 8));
    p_ += 2;
    return v;
  }
  std::uint8_t U8(const char* what) {
    Need(1, what);
    return *p_++;
  }
  std::int64_t I64(const char* what) {
    Need(8, what);
    std::uint64_t v = 0;
    // Starts at the last byte, the most significant one. For -5 the packet holds FB and then seven
    // FF.
    for (int i = 7; i >= 0; --i) v = (v << 8) | p_[i];
    p_ += 8;
    return static_cast<std::int64_t>(v);
  }
  // The text into out, whose capacity is reused.
  void Text(std::string& out, const char* what) {
    const std::uint16_t n = U16(what);
    if (n > Left())
      throw Platform::DecodeError(std::string("RpcData: ") + what + " of " + std::to_string(n) +
                                  " bytes runs past the end of the packet (" + std::to_string(Left()) +
                                  " bytes left)");
    // Pushes repeat their container type and method name: an equal text is left as it is.
    const char* text = reinterpret_cast<const char*>(p_);
    if (out.size() != n || std::memcmp(out.data(), text, n) != 0) out.assign(text, n);
    p_ += n;
  }
  // A view into the caller's buffer, valid only as long as that buffer.
  std::span<const std::uint8_t> Rest() const { return {p_, Left()}; }

 private:
  const std::uint8_t* begin_;
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

}  // namespace

Platform::Bytes RpcDataHelper::Pack(const RpcData& d, bool contain_fixedhead) {
  std::span<const std::uint8_t> data;
  // An absent payload stays an empty span, so on the wire it equals a present but empty one.
  if (d.MethodData) data = *d.MethodData;
  return Pack(d.RouteType, d.Ticket, d.HasResult, d.ServiceName, d.ContainerType, d.ContainerId, d.EntityId,
              d.ComponentName, d.MethodName, data, contain_fixedhead);
}

Platform::Bytes RpcDataHelper::Pack(RpcRouteType route, std::uint16_t ticket, bool has_result,
                                    std::string_view service_name, std::string_view container_type,
                                    std::string_view container_id, std::int64_t entity_id,
                                    std::string_view component_name, std::string_view method_name,
                                    std::span<const std::uint8_t> method_data, bool contain_fixedhead) {
  Platform::Bytes out;
  PackInto(out, route, ticket, has_result, service_name, container_type, container_id, entity_id,
           component_name, method_name, method_data, contain_fixedhead);
  return out;
}

void RpcDataHelper::PackInto(Platform::Bytes& out, RpcRouteType route, std::uint16_t ticket,
                             bool has_result, std::string_view service_name,
                             std::string_view container_type, std::string_view container_id,
                             std::int64_t entity_id, std::string_view component_name,
                             std::string_view method_name, std::span<const std::uint8_t> method_data,
                             bool contain_fixedhead) {
  // All checks come before the resize, so out keeps its old contents when one throws.
  CheckText("service name", service_name);
  CheckText("container type", container_type);
  CheckText("method name", method_name);
  // The 5 is two bytes of route, two of ticket and one flag. A stateful container call with Svc,
  // Room, r1, Outer and a 2-byte payload takes 5 + 5 + 6 + 4 + 7 + 2 = 29 bytes.
  std::size_t size = 5 + GetStringLen(service_name) + GetStringLen(container_type);
  // The container id, entity id and component name are sized only for routes that carry them; for
  // other routes the arguments are ignored. The branches below must match these.
  if (route == RpcRouteType::ContainerStateful) {
    CheckText("container id", container_id);
    size += GetStringLen(container_id);
  } else if (route == RpcRouteType::Entity) {
    CheckText("container id", container_id);
    CheckText("component name", component_name);
    size += GetStringLen(container_id) + 8 + GetStringLen(component_name);
  }
  size += GetStringLen(method_name) + method_data.size();
  // The receiver keeps the packet and payload lengths in signed 32-bit fields.
  if (size > 0x7FFFFFFF) throw Platform::SerializerError("RpcData: packet larger than 2 GiB");

  const std::size_t head = contain_fixedhead ? 4 : 0;
  // The views passed in must not point into out, since resizing may move or cut its bytes. Old
  // contents need no clearing, as every byte is written below.
  out.resize(head + size);
  std::uint8_t* p = out.data();
  if (contain_fixedhead) {
    const auto n = static_cast<std::uint32_t>(size);
    // The head counts only the bytes after it: for a 29-byte packet it is 29, 0, 0, 0.
    p[0] = static_cast<std::uint8_t>(n);
    p[1] = static_cast<std::uint8_t>(n >> 8);
    p[2] = static_cast<std::uint8_t>(n >> 16);
    p[3] = static_cast<std::uint8_t>(n >> 24);
    p += 4;
  }
  p = PutU16(p, static_cast<std::uint8_t>(route));
  p = PutU16(p, ticket);
  *p++ = has_result ? 1 : 0;
  p = PutText(p, service_name);
  p = PutText(p, container_type);
  if (route == RpcRouteType::ContainerStateful) {
    p = PutText(p, container_id);
  } else if (route == RpcRouteType::Entity) {
    p = PutText(p, container_id);
    // Made unsigned so that the shifts work on the plain bit pattern of a negative id.
    const auto e = static_cast<std::uint64_t>(entity_id);
    for (int i = 0; i < 8; ++i) *p++ = static_cast<std::uint8_t>(e >> (8 * i));
    p = PutText(p, component_name);
  }
  p = PutText(p, method_name);
  if (!method_data.empty()) std::memcpy(p, method_data.data(), method_data.size());
}

RpcData RpcDataHelper::UnPack(std::span<const std::uint8_t> buff, std::size_t offset, std::size_t len) {
  RpcData d;
  UnPackInto(d, buff, offset, len);
  return d;
}

// Fields are overwritten as they are read, so after a DecodeError d may hold a mix of old and new
// values and must not be used as a packet.
void RpcDataHelper::UnPackInto(RpcData& d, std::span<const std::uint8_t> buff, std::size_t offset, std::size_t len) {
  // Written as a subtraction because offset + len could wrap around; the first test keeps the
  // subtraction from going below zero.
  if (offset > buff.size() || len > buff.size() - offset)
    throw Platform::DecodeError("RpcData: offset " + std::to_string(offset) + " and length " +
                                std::to_string(len) + " exceed the buffer of " + std::to_string(buff.size()) +
                                " bytes");
  if (len > 0x7FFFFFFF) throw Platform::DecodeError("RpcData: packet larger than 2 GiB");
  PacketReader r(buff.data() + offset, len);
  d.TotalDataLen = static_cast<std::int32_t>(len);
  // Only the low byte counts as the route; the high byte is ignored.
  d.RouteType = static_cast<RpcRouteType>(r.U16("route") & 0xFF);
  d.Ticket = r.U16("ticket");
  d.HasResult = r.U8("has-result") != 0;
  r.Text(d.ServiceName, "service name");
  r.Text(d.ContainerType, "container type");
  // Reset for each packet, because a reused record may hold values from a route that carries these
  // fields.
  d.ContainerStateType = ContainerStateType::Stateless;
  d.ContainerId.clear();
  d.EntityId = 0;
  d.ComponentName.clear();
  if (d.RouteType == RpcRouteType::Entity) {
    d.ContainerStateType = ContainerStateType::Stateful;
    r.Text(d.ContainerId, "container id");
    d.EntityId = r.I64("entity id");
    r.Text(d.ComponentName, "component name");
  } else if (d.RouteType == RpcRouteType::ContainerStateful) {
    d.ContainerStateType = ContainerStateType::Stateful;
    r.Text(d.ContainerId, "container id");
  }
  r.Text(d.MethodName, "method name");
  // Without remaining bytes the payload becomes absent, not empty, and a payload from an earlier
  // packet is dropped.
  if (r.Left() > 0) {
    const auto rest = r.Rest();
    if (d.MethodData)
      d.MethodData->assign(rest.begin(), rest.end());
    else
      d.MethodData.emplace(rest.begin(), rest.end());
    d.MethodDataLen = static_cast<std::int32_t>(rest.size());
  } else {
    d.MethodData.reset();
    d.MethodDataLen = 0;
  }
  // Lower-cases ASCII letters only, and only on unpacking; packing keeps the case given. In a
  // reused record a mixed-case name thus differs from the next packet's bytes and is copied again.
  for (char& c : d.ServiceName)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// Returns the bytes written, prefix included, so a caller can advance its offset: abc is written
// as 03 00 and three letters, five bytes. Nothing is written when the text does not fit.
std::size_t RpcDataHelper::WriteString(std::span<std::uint8_t> buff, std::size_t offset, std::string_view s) {
  CheckText("text", s);
  const std::size_t n = GetStringLen(s);
  if (offset > buff.size() || n > buff.size() - offset)
    throw Platform::SerializerError("RpcData: text field does not fit in the buffer");
  PutText(buff.data() + offset, s);
  return n;
}

}  // namespace Tarsk
