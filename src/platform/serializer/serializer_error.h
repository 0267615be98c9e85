#pragma once
// Errors of the record serializers.
//   SerializerError: a record that cannot travel this way (a JSON-only record given to the
//                    Protocol Buffers serializer, nesting too deep to encode, ...).
//   DecodeError:     malformed input (truncated, over-long varint, length past the end, wrong
//                    wire type, bad JSON, ...). The reader stops at once; nothing is half-read
//                    past the end of the input.
#include <stdexcept>
#include <string>

namespace Platform {

class SerializerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DecodeError : public SerializerError {
 public:
  using SerializerError::SerializerError;
};

}  // namespace Platform
