/*
 * Builds and throws the serializer's two SerializerError messages out of line, so the templates in
 * the header only have to call them.
 */
#include "platform/serializer/proto_serializer.h"

namespace Platform::detail {

void ThrowJsonOnly(const std::string& type_name) {
  throw SerializerError(type_name +
                        " is a JSON-only record and cannot be carried by the Protocol Buffers serializer");
}

void ThrowEncodeTooDeep() {
  throw SerializerError("protobuf: records nested deeper than " + std::to_string(MaxNestingDepth));
}

}  // namespace Platform::detail
