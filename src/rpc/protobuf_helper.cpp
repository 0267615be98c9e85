/*
 * Decodes bytes into a run-time type by looking through its record for the contract operation and
 * calling the function stored there.
 */
#include "rpc/protobuf_helper.h"

#include "platform/module/signature_tag.h"

namespace Tarsk {

std::shared_ptr<void> ProtobufHelper::FromBytes(const Platform::TypeRecord& type,
                                                std::span<const std::uint8_t> bytes) {
  using Callable = Platform::detail::TypedCallable<ContractSignature>;
  for (const Platform::OperationRecord* op : type.FindOperations(ContractOperation)) {
    // An operation with the same name but another signature is passed over.
    if (op->Tag != Platform::SignatureTag<ContractSignature>()) continue;
    if (const auto* fn = dynamic_cast<const Callable*>(op->Callable.get())) return fn->fn(bytes);
  }
  throw Platform::SerializerError("ProtobufHelper: type " + type.Name() + " has no Protocol Buffers contract");
}

}  // namespace Tarsk
