#pragma once
// SerializeObj<T1..TN>: the argument envelope of one call (N = 1..9). Member k (objk) holds the
// k-th argument and is Protocol Buffers field k; under JSON it is the key "objk". An argument
// that is absent (an empty std::optional / std::shared_ptr) writes no field and is null in
// JSON. SerializeObj<> is the base: no members, no object array, no payload. A call without
// arguments has no envelope.
#include <any>
#include <boost/describe.hpp>
#include <boost/mp11.hpp>
#include <boost/preprocessor/arithmetic/inc.hpp>
#include <boost/preprocessor/cat.hpp>
#include <boost/preprocessor/repetition/enum.hpp>
#include <boost/preprocessor/repetition/enum_binary_params.hpp>
#include <boost/preprocessor/repetition/enum_params.hpp>
#include <boost/preprocessor/repetition/repeat.hpp>
#include <boost/preprocessor/repetition/repeat_from_to.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/serializer/serializer.h"
#include "rpc/config.h"

namespace Tarsk {

template <class... T>
class SerializeObj;

template <>
class SerializeObj<> {
 public:
  virtual ~SerializeObj() = default;
  // The arguments in order (owned copies); none for the base.
  virtual std::optional<std::vector<std::any>> ToObjectArray() const { return std::nullopt; }
  // The call payload in the given encoding; none for the base and for an unknown encoding.
  virtual std::optional<Platform::Bytes> ToPayload(SerializerType) const { return std::nullopt; }
};

// Encodes an envelope as its own type. JSON-only arguments under Protobuf: SerializerError.
template <class Envelope>
std::optional<Platform::Bytes> EncodeEnvelope(const Envelope& so, SerializerType type) {
  switch (type) {
    case SerializerType::Protobuf:
      return Platform::ProtoEncode(so);
    case SerializerType::Json: {
      const std::string text = Platform::JsonEncode(so);
      return Platform::Bytes(text.begin(), text.end());
    }
  }
  return std::nullopt;
}

// What every envelope with arguments shares, written once over its described members: the
// object array in member order and the payload encoded as the envelope's own type.
template <class Envelope>
class SerializeObjBase : public SerializeObj<> {
 public:
  std::optional<std::vector<std::any>> ToObjectArray() const override {
    const auto& self = static_cast<const Envelope&>(*this);
    std::vector<std::any> a;
    a.reserve(Platform::MemberCount<Envelope>);
    boost::mp11::mp_for_each<Platform::RecordMembers<Envelope>>([&](auto m) { a.emplace_back(self.*m.pointer); });
    return a;
  }
  std::optional<Platform::Bytes> ToPayload(SerializerType type) const override {
    return EncodeEnvelope(static_cast<const Envelope&>(*this), type);
  }
};

// SerializeObj<T1..Tn>: members obj1..objn (declaration order is field order), a constructor
// taking the arguments by value, and the describe line. Type parameters are T0..Tn-1 here;
// only the member names are seen outside.
#define TARSK_SERIALIZE_OBJ_NAME(z, k, _) BOOST_PP_CAT(obj, BOOST_PP_INC(k))
#define TARSK_SERIALIZE_OBJ_MEMBER(z, k, _) T##k TARSK_SERIALIZE_OBJ_NAME(z, k, _){};
#define TARSK_SERIALIZE_OBJ_INIT(z, k, _) TARSK_SERIALIZE_OBJ_NAME(z, k, _)(std::move(a##k))
#define TARSK_SERIALIZE_OBJ(z, n, _)                                                            \
  template <BOOST_PP_ENUM_PARAMS(n, class T)>                                                   \
  class SerializeObj<BOOST_PP_ENUM_PARAMS(n, T)>                                                \
      : public SerializeObjBase<SerializeObj<BOOST_PP_ENUM_PARAMS(n, T)>> {                     \
   public:                                                                                      \
    BOOST_PP_REPEAT(n, TARSK_SERIALIZE_OBJ_MEMBER, ~)                                           \
    SerializeObj() = default;                                                                   \
    explicit SerializeObj(BOOST_PP_ENUM_BINARY_PARAMS(n, T, a))                                 \
        : BOOST_PP_ENUM(n, TARSK_SERIALIZE_OBJ_INIT, ~) {}                                      \
    BOOST_DESCRIBE_CLASS(SerializeObj, (), (BOOST_PP_ENUM(n, TARSK_SERIALIZE_OBJ_NAME, ~)), (), ()) \
  };
BOOST_PP_REPEAT_FROM_TO(1, 10, TARSK_SERIALIZE_OBJ, ~)
#undef TARSK_SERIALIZE_OBJ
#undef TARSK_SERIALIZE_OBJ_INIT
#undef TARSK_SERIALIZE_OBJ_MEMBER
#undef TARSK_SERIALIZE_OBJ_NAME

// Builds the envelope of a call's arguments (argument types decayed, values copied in).
template <class... Args>
auto MakeSerializeObj(Args&&... args) {
  return SerializeObj<std::decay_t<Args>...>(std::forward<Args>(args)...);
}

}  // namespace Tarsk
