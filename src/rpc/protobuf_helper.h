#pragma once
// ProtobufHelper: thin wrappers over the Protocol Buffers record serializer. Serializer errors
// (Platform::DecodeError, Platform::SerializerError) pass to the caller. Message types are
// compile-time types (a record, a std::shared_ptr/std::optional of one (never left empty by a
// decode), or a plain value carried as field 1), or run-time types: a module's TypeRecord that
// carries the Protocol Buffers contract, added where the module declares the type:
//   ProtobufHelper::AddContract(builder.Type<GuestAccessInfo>());
// The run-time forms return the new message as std::shared_ptr<void> to the declared type (cast
// it with TypeRecord::CastTo); a type without the contract is a SerializerError. The record must
// stay alive (its Module held) for the call.
#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "platform/module/module_record.h"
#include "platform/serializer/proto_serializer.h"
#include "platform/serializer/serializer_error.h"

namespace Tarsk {

class ProtobufHelper {
 public:
  template <class T>
  static T FromBytes(std::span<const std::uint8_t> bytes) {
    return Platform::ProtoDecode<T>(bytes);
  }

  // The `count` bytes from `index`; a range outside `bytes` is a DecodeError.
  template <class T>
  static T FromBytes(std::span<const std::uint8_t> bytes, std::size_t index, std::size_t count) {
    return Platform::ProtoDecode<T>(Slice(bytes, index, count));
  }

  // Merges into `instance` (present singular fields overwrite, lists append, nested merge).
  template <class T>
  static T& Merge1(std::span<const std::uint8_t> bytes, T& instance) {
    return Platform::ProtoMerge(bytes, instance);
  }

  template <class T>
  static Platform::Bytes ToBytes(const T& message) {
    return Platform::ProtoEncode(message);
  }

  // Appends the message to `stream`.
  template <class T>
  static void ToStream(const T& message, Platform::Bytes& stream) {
    Platform::ProtoAppend(message, stream);
  }

  // Decodes from `position` to the end of `stream` and moves `position` to the end.
  template <class T>
  static T FromStream(std::span<const std::uint8_t> stream, std::size_t& position) {
    T value = FromBytes<T>(stream, position, stream.size() - std::min(position, stream.size()));
    position = stream.size();
    return value;
  }

  // --- run-time types
  // The operation that the contract adds, and its signature.
  static constexpr const char* ContractOperation = "ProtobufHelper.FromBytes";
  using ContractSignature = std::shared_ptr<void>(std::span<const std::uint8_t>);

  // Lets the run-time forms decode T (a record type).
  template <class T>
  static Platform::TypeBuilder<T>& AddContract(Platform::TypeBuilder<T>& type) {
    return type.template Operation<ContractSignature>(
        ContractOperation,
        [](std::span<const std::uint8_t> bytes) -> std::shared_ptr<void> {
          return std::make_shared<T>(Platform::ProtoDecode<T>(bytes));
        });
  }
  template <class T>
  static Platform::TypeBuilder<T>& AddContract(Platform::TypeBuilder<T>&& type) {
    return AddContract(type);
  }

  static std::shared_ptr<void> FromBytes(const Platform::TypeRecord& type, std::span<const std::uint8_t> bytes);
  // The `count` bytes from `index`; a range outside `bytes` is a DecodeError.
  static std::shared_ptr<void> FromBytes(const Platform::TypeRecord& type, std::span<const std::uint8_t> bytes,
                                         std::size_t index, std::size_t count) {
    return FromBytes(type, Slice(bytes, index, count));
  }
  // Decodes from `position` to the end of `stream` and moves `position` to the end.
  static std::shared_ptr<void> FromStream(const Platform::TypeRecord& type, std::span<const std::uint8_t> stream,
                                          std::size_t& position) {
    std::shared_ptr<void> value =
        FromBytes(type, stream, position, stream.size() - std::min(position, stream.size()));
    position = stream.size();
    return value;
  }

 private:
  static std::span<const std::uint8_t> Slice(std::span<const std::uint8_t> bytes, std::size_t index,
                                             std::size_t count) {
    if (index > bytes.size() || count > bytes.size() - index)
      throw Platform::DecodeError("ProtobufHelper: range " + std::to_string(index) + "+" +
                                  std::to_string(count) + " outside " + std::to_string(bytes.size()) +
                                  " bytes");
    return bytes.subspan(index, count);
  }
};

}  // namespace Tarsk
