/*
 * Holds the out-of-line parts of the bounded wire reader: the multi-byte varint loop, the skipping
 * of unwanted fields, and the helpers that the header's inline methods call when a check fails.
 * Each helper throws DecodeError and does not return, so the inline code after a failed check does
 * not run.
 */
#include "platform/serializer/proto_wire.h"

#include <string>

namespace Platform {

const char* WireTypeName(WireType wt) {
  switch (wt) {
    case WireType::Varint: return "varint";
    case WireType::Fixed64: return "fixed64";
    case WireType::Len: return "length-delimited";
    case WireType::StartGroup: return "start-group";
    case WireType::EndGroup: return "end-group";
    case WireType::Fixed32: return "fixed32";
  }
  return "unknown";
}

// ReadVarint handles one-byte values itself and comes here for the rest, empty input included.
// Each byte adds seven bits, lowest first: AC 02 gives 0x2C + (2 << 7) = 300.
std::uint64_t ProtoReader::ReadVarintSlow() {
  std::uint64_t v = 0;
  for (int i = 0; i < 10; ++i) {
    if (p_ == end_) throw DecodeError("protobuf: truncated varint");
    const std::uint8_t b = *p_++;
    // The tenth byte lands at shift 63, where only one bit is left.
    if (i == 9 && b > 1) throw DecodeError("protobuf: varint overflows 64 bits");
    v |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
    if (b < 0x80) return v;
  }
  throw DecodeError("protobuf: varint longer than ten bytes");
}

void ProtoReader::Skip(WireType wire) {
  switch (wire) {
    case WireType::Varint: ReadVarint(); return;
    case WireType::Fixed64: Need(8); p_ += 8; return;
    case WireType::Fixed32: Need(4); p_ += 4; return;
    case WireType::Len: ReadLen(); return;
    // NextTag lets group tags through, so they are refused here.
    case WireType::StartGroup:
    case WireType::EndGroup: break;
  }
  throw DecodeError(std::string("protobuf: unsupported wire type ") + WireTypeName(wire));
}

void ProtoReader::WrongWireType(std::uint32_t field, WireType got, WireType expected) {
  throw DecodeError("protobuf: field " + std::to_string(field) + " has wire type " +
                    WireTypeName(got) + ", expected " + WireTypeName(expected));
}

void ProtoReader::Truncated(std::size_t n) const {
  throw DecodeError("protobuf: truncated field, need " + std::to_string(n) + " bytes, " +
                    std::to_string(Remaining()) + " left");
}

void ProtoReader::LengthPastEnd(std::uint64_t n) const {
  throw DecodeError("protobuf: length " + std::to_string(n) + " exceeds the " +
                    std::to_string(Remaining()) + " bytes left");
}

void ProtoReader::BadTag(std::uint64_t tag) const {
  throw DecodeError("protobuf: invalid tag " + std::to_string(tag));
}

void ProtoReader::TooDeep() const {
  throw DecodeError("protobuf: nesting deeper than " + std::to_string(kMaxDepth));
}

}  // namespace Platform
