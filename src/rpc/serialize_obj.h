#pragma once
// SerializeObj<T1..TN>: the argument envelope of one call (N = 1..9). Member k (objk) holds the
// k-th argument and is Protocol Buffers field k; under JSON it is the key "objk". An argument
// that is absent (an empty std::optional / std::shared_ptr) writes no field and is null in
// JSON. SerializeObj<> is the base: no members, no object array, no payload. A call without
// arguments has no envelope.
#include <any>
#include <optional>
#include <string>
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

template <class T1>
class SerializeObj<T1> : public SerializeObj<> {
 public:
  T1 obj1{};

  SerializeObj() = default;
  explicit SerializeObj(T1 a1)
      : obj1(std::move(a1)) {}

  std::optional<std::vector<std::any>> ToObjectArray() const override {
    std::vector<std::any> a;
    a.reserve(1);
    a.emplace_back(obj1);
    return a;
  }
  std::optional<Platform::Bytes> ToPayload(SerializerType type) const override {
    return EncodeEnvelope(*this, type);
  }

  BOOST_DESCRIBE_CLASS(SerializeObj, (), (obj1), (), ())
};

template <class T1, class T2>
class SerializeObj<T1, T2> : public SerializeObj<> {
 public:
  T1 obj1{};
  T2 obj2{};

  SerializeObj() = default;
  explicit SerializeObj(T1 a1, T2 a2)
      : obj1(std::move(a1)), obj2(std::move(a2)) {}

  std::optional<std::vector<std::any>> ToObjectArray() const override {
    std::vector<std::any> a;
    a.reserve(2);
    a.emplace_back(obj1);
    a.emplace_back(obj2);
    return a;
  }
  std::optional<Platform::Bytes> ToPayload(SerializerType type) const override {
    return EncodeEnvelope(*this, type);
  }

  BOOST_DESCRIBE_CLASS(SerializeObj, (), (obj1, obj2), (), ())
};

template <class T1, class T2, class T3>
class SerializeObj<T1, T2, T3> : public SerializeObj<> {
 public:
  T1 obj1{};
  T2 obj2{};
  T3 obj3{};

  SerializeObj() = default;
  explicit SerializeObj(T1 a1, T2 a2, T3 a3)
      : obj1(std::move(a1)), obj2(std::move(a2)), obj3(std::move(a3)) {}

  std::optional<std::vector<std::any>> ToObjectArray() const override {
    std::vector<std::any> a;
    a.reserve(3);
    a.emplace_back(obj1);
    a.emplace_back(obj2);
    a.emplace_back(obj3);
    return a;
  }
  std::optional<Platform::Bytes> ToPayload(SerializerType type) const override {
    return EncodeEnvelope(*this, type);
  }

  BOOST_DESCRIBE_CLASS(SerializeObj, (), (obj1, obj2, obj3), (), ())
};

template <class T1, class T2, class T3, class T4>
class SerializeObj<T1, T2, T3, T4> : public SerializeObj<> {
 public:
  T1 obj1{};
  T2 obj2{};
  T3 obj3{};
  T4 obj4{};

  SerializeObj() = default;
  explicit SerializeObj(T1 a1, T2 a2, T3 a3, T4 a4)
      : obj1(std::move(a1)), obj2(std::move(a2)), obj3(std::move(a3)), obj4(std::move(a4)) {}

  std::optional<std::vector<std::any>> ToObjectArray() const override {
    std::vector<std::any> a;
    a.reserve(4);
    a.emplace_back(obj1);
    a.emplace_back(obj2);
    a.emplace_back(obj3);
    a.emplace_back(obj4);
    return a;
  }
  std::optional<Platform::Bytes> ToPayload(SerializerType type) const override {
    return EncodeEnvelope(*this, type);
  }

  BOOST_DESCRIBE_CLASS(SerializeObj, (), (obj1, obj2, obj3, obj4), (), ())
};

template <class T1, class T2, class T3, class T4, class T5>
class SerializeObj<T1, T2, T3, T4, T5> : public SerializeObj<> {
 public:
  T1 obj1{};
  T2 obj2{};
  T3 obj3{};
  T4 obj4{};
  T5 obj5{};

  SerializeObj() = default;
  explicit SerializeObj(T1 a1, T2 a2, T3 a3, T4 a4, T5 a5)
      : obj1(std::move(a1)), obj2(std::move(a2)), obj3(std::move(a3)), obj4(std::move(a4)), obj5(std::move(a5)) {}

  std::optional<std::vector<std::any>> ToObjectArray() const override {
    std::vector<std::any> a;
    a.reserve(5);
    a.emplace_back(obj1);
    a.emplace_back(obj2);
    a.emplace_back(obj3);
    a.emplace_back(obj4);
    a.emplace_back(obj5);
    return a;
  }
  std::optional<Platform::Bytes> ToPayload(SerializerType type) const override {
    return EncodeEnvelope(*this, type);
  }

  BOOST_DESCRIBE_CLASS(SerializeObj, (), (obj1, obj2, obj3, obj4, obj5), (), ())
};

template <class T1, class T2, class T3, class T4, class T5, class T6>
class SerializeObj<T1, T2, T3, T4, T5, T6> : public SerializeObj<> {
 public:
  T1 obj1{};
  T2 obj2{};
  T3 obj3{};
  T4 obj4{};
  T5 obj5{};
  T6 obj6{};

  SerializeObj() = default;
  explicit SerializeObj(T1 a1, T2 a2, T3 a3, T4 a4, T5 a5, T6 a6)
      : obj1(std::move(a1)), obj2(std::move(a2)), obj3(std::move(a3)), obj4(std::move(a4)), obj5(std::move(a5)), obj6(std::move(a6)) {}

  std::optional<std::vector<std::any>> ToObjectArray() const override {
    std::vector<std::any> a;
    a.reserve(6);
    a.emplace_back(obj1);
    a.emplace_back(obj2);
    a.emplace_back(obj3);
    a.emplace_back(obj4);
    a.emplace_back(obj5);
    a.emplace_back(obj6);
    return a;
  }
  std::optional<Platform::Bytes> ToPayload(SerializerType type) const override {
    return EncodeEnvelope(*this, type);
  }

  BOOST_DESCRIBE_CLASS(SerializeObj, (), (obj1, obj2, obj3, obj4, obj5, obj6), (), ())
};

template <class T1, class T2, class T3, class T4, class T5, class T6, class T7>
class SerializeObj<T1, T2, T3, T4, T5, T6, T7> : public SerializeObj<> {
 public:
  T1 obj1{};
  T2 obj2{};
  T3 obj3{};
  T4 obj4{};
  T5 obj5{};
  T6 obj6{};
  T7 obj7{};

  SerializeObj() = default;
  explicit SerializeObj(T1 a1, T2 a2, T3 a3, T4 a4, T5 a5, T6 a6, T7 a7)
      : obj1(std::move(a1)), obj2(std::move(a2)), obj3(std::move(a3)), obj4(std::move(a4)), obj5(std::move(a5)), obj6(std::move(a6)), obj7(std::move(a7)) {}

  std::optional<std::vector<std::any>> ToObjectArray() const override {
    std::vector<std::any> a;
    a.reserve(7);
    a.emplace_back(obj1);
    a.emplace_back(obj2);
    a.emplace_back(obj3);
    a.emplace_back(obj4);
    a.emplace_back(obj5);
    a.emplace_back(obj6);
    a.emplace_back(obj7);
    return a;
  }
  std::optional<Platform::Bytes> ToPayload(SerializerType type) const override {
    return EncodeEnvelope(*this, type);
  }

  BOOST_DESCRIBE_CLASS(SerializeObj, (), (obj1, obj2, obj3, obj4, obj5, obj6, obj7), (), ())
};

template <class T1, class T2, class T3, class T4, class T5, class T6, class T7, class T8>
class SerializeObj<T1, T2, T3, T4, T5, T6, T7, T8> : public SerializeObj<> {
 public:
  T1 obj1{};
  T2 obj2{};
  T3 obj3{};
  T4 obj4{};
  T5 obj5{};
  T6 obj6{};
  T7 obj7{};
  T8 obj8{};

  SerializeObj() = default;
  explicit SerializeObj(T1 a1, T2 a2, T3 a3, T4 a4, T5 a5, T6 a6, T7 a7, T8 a8)
      : obj1(std::move(a1)), obj2(std::move(a2)), obj3(std::move(a3)), obj4(std::move(a4)), obj5(std::move(a5)), obj6(std::move(a6)), obj7(std::move(a7)), obj8(std::move(a8)) {}

  std::optional<std::vector<std::any>> ToObjectArray() const override {
    std::vector<std::any> a;
    a.reserve(8);
    a.emplace_back(obj1);
    a.emplace_back(obj2);
    a.emplace_back(obj3);
    a.emplace_back(obj4);
    a.emplace_back(obj5);
    a.emplace_back(obj6);
    a.emplace_back(obj7);
    a.emplace_back(obj8);
    return a;
  }
  std::optional<Platform::Bytes> ToPayload(SerializerType type) const override {
    return EncodeEnvelope(*this, type);
  }

  BOOST_DESCRIBE_CLASS(SerializeObj, (), (obj1, obj2, obj3, obj4, obj5, obj6, obj7, obj8), (), ())
};

template <class T1, class T2, class T3, class T4, class T5, class T6, class T7, class T8, class T9>
class SerializeObj<T1, T2, T3, T4, T5, T6, T7, T8, T9> : public SerializeObj<> {
 public:
  T1 obj1{};
  T2 obj2{};
  T3 obj3{};
  T4 obj4{};
  T5 obj5{};
  T6 obj6{};
  T7 obj7{};
  T8 obj8{};
  T9 obj9{};

  SerializeObj() = default;
  explicit SerializeObj(T1 a1, T2 a2, T3 a3, T4 a4, T5 a5, T6 a6, T7 a7, T8 a8, T9 a9)
      : obj1(std::move(a1)), obj2(std::move(a2)), obj3(std::move(a3)), obj4(std::move(a4)), obj5(std::move(a5)), obj6(std::move(a6)), obj7(std::move(a7)), obj8(std::move(a8)), obj9(std::move(a9)) {}

  std::optional<std::vector<std::any>> ToObjectArray() const override {
    std::vector<std::any> a;
    a.reserve(9);
    a.emplace_back(obj1);
    a.emplace_back(obj2);
    a.emplace_back(obj3);
    a.emplace_back(obj4);
    a.emplace_back(obj5);
    a.emplace_back(obj6);
    a.emplace_back(obj7);
    a.emplace_back(obj8);
    a.emplace_back(obj9);
    return a;
  }
  std::optional<Platform::Bytes> ToPayload(SerializerType type) const override {
    return EncodeEnvelope(*this, type);
  }

  BOOST_DESCRIBE_CLASS(SerializeObj, (), (obj1, obj2, obj3, obj4, obj5, obj6, obj7, obj8, obj9), (), ())
};

// Builds the envelope of a call's arguments (argument types decayed, values copied in).
template <class... Args>
auto MakeSerializeObj(Args&&... args) {
  return SerializeObj<std::decay_t<Args>...>(std::forward<Args>(args)...);
}

}  // namespace Tarsk
