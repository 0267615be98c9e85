#pragma once
// The framework configuration handed to the client facade. Transports read SerializerType
// afresh for every call and reply, so a change applies from the next call on.
#include <cstdint>

namespace Tarsk {

enum class SerializerType : std::int32_t {
  Json = 0,      // payloads in JSON
  Protobuf = 1,  // payloads in Protocol Buffers
};

struct Config {
  Tarsk::SerializerType SerializerType = Tarsk::SerializerType::Protobuf;
};

}  // namespace Tarsk
