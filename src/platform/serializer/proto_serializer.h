/*
 * Encodes values as Protocol Buffers messages and decodes them by walking each record's member
 * list at compile time; a member's position, counted from 1, is its field number. Encoding takes
 * two passes: the size functions check contract and depth and count the exact bytes, then the
 * buffer grows once and the write functions fill it through a raw pointer without bounds checks.
 * The size and write branches of a type must therefore agree byte for byte. Field functions handle
 * tags and absence, Elem functions the value after the tag, Entry functions the halves of pairs
 * and map entries. Decoding is a single pass, tag by tag.
 */
#pragma once
// The Protocol Buffers serializer for records (see record.h for the member kinds).
//
//   Platform::Bytes b = Platform::ProtoEncode(record);       // encode into a new buffer
//   Platform::ProtoAppend(record, out);                      // append to an existing buffer
//   auto r = Platform::ProtoDecode<GuestAccessInfo>(bytes);  // decode a whole buffer
//   Platform::ProtoMerge(bytes, instance);                   // merge into an instance
//
// A record (or std::shared_ptr/std::optional of one) is the message itself; any other type (an
// enumeration, int32, text, flag, map, ...) travels as field 1 of a message. Decoding skips
// unknown fields, takes a missing field as its zero value and merges by the usual rules
// (present singular fields overwrite, repeated fields append, nested messages merge).
// Errors: DecodeError for malformed input, SerializerError for a JSON-only record or a record
// nested deeper than MaxNestingDepth.
#include <cstring>
#include <span>
#include <string>

#include "engine/simple_name.h"
#include "platform/serializer/proto_wire.h"
#include "platform/serializer/record.h"

namespace Platform {
namespace detail {

[[noreturn]] void ThrowJsonOnly(const std::string& type_name);
[[noreturn]] void ThrowEncodeTooDeep();

// Text, bytes, date-times, records and pairs all fall through to the length-delimited type.
template <class T>
constexpr WireType ElemWire() {
  if constexpr (VarintScalar<T>)
    return WireType::Varint;
  else if constexpr (std::is_same_v<T, double>)
    return WireType::Fixed64;
  else if constexpr (std::is_same_v<T, float>)
    return WireType::Fixed32;
  else
    return WireType::Len;
}

template <class T>
constexpr std::uint64_t ScalarBits(T v) {
  if constexpr (std::is_same_v<T, bool>) {
    return v ? 1 : 0;
  } else if constexpr (std::is_enum_v<T>) {
    return ScalarBits(static_cast<std::underlying_type_t<T>>(v));
  } else if constexpr (std::is_signed_v<T>) {
    // Widens with the sign first, as protobuf does for int32: -1 becomes 64 one bits and takes ten
    // varint bytes.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
  } else {
    return static_cast<std::uint64_t>(v);
  }
}

// Undoes ScalarBits: the low 32 of 64 one bits give an int32 of -1 again. Any non-zero number is
// true for a flag, and an enumeration keeps numbers that have no name.
template <class T>
T ScalarFromBits(std::uint64_t bits) {
  if constexpr (std::is_same_v<T, bool>) {
    return bits != 0;
  } else if constexpr (std::is_enum_v<T>) {
    using U = std::underlying_type_t<T>;
    return static_cast<T>(ScalarFromBits<U>(bits));
  } else {
    return static_cast<T>(bits);  // truncates to the member's width
  }
}

// Declared ahead because the templates call each other in a circle: RecordSize calls FieldSize,
// which reaches ElemSize, which calls RecordSize for a nested record. The write functions share
// one pointer by reference, and each leaves it just past the bytes it wrote.
template <Record R>
std::size_t RecordSize(const R& v, int depth);
template <Record R>
void RecordWrite(const R& v, std::uint8_t*& p, int depth);
template <Record R>
void RecordRead(ProtoReader& r, R& v);
template <class T>
std::size_t ElemSize(const T& v, int depth);
template <class T>
void ElemWrite(const T& v, std::uint8_t*& p, int depth);
template <class T>
void ElemRead(ProtoReader& r, std::uint32_t field, WireType wt, T& v);
template <std::uint32_t Num, class T>
std::size_t FieldSize(const T& v, int depth);
template <std::uint32_t Num, class T>
std::size_t FieldSizeElem(const T& v, int depth);
template <std::uint32_t Num, class T>
void FieldWrite(const T& v, std::uint8_t*& p, int depth);
template <std::uint32_t Num, class T>
std::size_t EntrySize(const T& v, int depth);
template <std::uint32_t Num, class T>
void EntryWrite(const T& v, std::uint8_t*& p, int depth);
template <class T>
void FieldRead(ProtoReader& r, std::uint32_t field, WireType wt, T& v);
template <Record R>
void CheckProtoContract();

// An optional or shared list or map member: absent is not written, present is written as the list
// or map itself; the reader makes it on its first element.
template <class T>
concept OptionalRepeated = (Shared<T> && (Vector<typename SharedOf<T>::type> || Map<typename SharedOf<T>::type>)) ||
                           (Optional<T> && (Vector<typename OptionalOf<T>::type> || Map<typename OptionalOf<T>::type>));

// Refuses JSON-only records even where the member is absent or the list empty.
template <class T>
void CheckContractOf() {
  // Works on types alone, so no value has to be present. It stops at the first record and does not
  // look into its members; otherwise a record that contains its own kind would recurse without
  // end.
  if constexpr (Record<T>) {
    CheckProtoContract<T>();
  } else if constexpr (Shared<T>) {
    CheckContractOf<typename SharedOf<T>::type>();
  } else if constexpr (Optional<T>) {
    CheckContractOf<typename OptionalOf<T>::type>();
  } else if constexpr (Vector<T>) {
    CheckContractOf<typename VectorOf<T>::type>();
  } else if constexpr (Map<T>) {
    CheckContractOf<typename MapOf<T>::mapped>();
  } else if constexpr (Pair<T>) {
    CheckContractOf<typename PairOf<T>::first>();
    CheckContractOf<typename PairOf<T>::second>();
  }
}

// Bytes after the tag of one element: the value, or length prefix plus content.
template <class T>
std::size_t ElemSize(const T& v, int depth) {
  if constexpr (VarintScalar<T>) {
    return VarintSize(ScalarBits(v));
  } else if constexpr (std::is_same_v<T, double>) {
    return 8;
  } else if constexpr (std::is_same_v<T, float>) {
    return 4;
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Bytes>) {
    // The text "A" takes two bytes: the length 1 and the letter.
    return VarintSize(v.size()) + v.size();
  } else if constexpr (std::is_same_v<T, DateTime>) {
    const auto w = v.ToWire();
    // A date-time is a small message with the count as field 1, in zigzag form, and the scale as
    // field 2; a zero part is left out.
    const std::size_t n = (w.Count ? 1 + VarintSize(ZigZag(w.Count)) : 0) +
                          (w.Scale ? 1 + VarintSize(w.Scale) : 0);
    // One length byte is enough: each part is a tag byte and a varint of at most ten bytes, so n
    // is at most 22, and a second length byte is needed only from 128.
    return 1 + n;
  } else if constexpr (Record<T>) {
    // Only records and pairs raise the depth; RecordSize is where it is tested.
    const std::size_t n = RecordSize(v, depth + 1);
    return VarintSize(n) + n;
  } else if constexpr (Pair<T>) {
    const std::size_t n = EntrySize<1>(v.first, depth + 1) + EntrySize<2>(v.second, depth + 1);
    return VarintSize(n) + n;
  } else if constexpr (Shared<T> || Optional<T>) {
    // A list element that is absent: an empty message.
    return v ? ElemSize(*v, depth) : 1;
  } else {
    static_assert(AlwaysFalse<T>, "unsupported member type for the Protocol Buffers serializer");
  }
}

// Must write exactly the number of bytes ElemSize returned for the same value, since the buffer
// has no spare room.
template <class T>
void ElemWrite(const T& v, std::uint8_t*& p, int depth) {
  if constexpr (VarintScalar<T>) {
    p = WriteVarint(p, ScalarBits(v));
  } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
    // Copies the bytes in host order, which is the wire order on a little-endian machine.
    std::memcpy(p, &v, sizeof v);
    p += sizeof v;
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Bytes>) {
    p = WriteVarint(p, v.size());
    // The data pointer of an empty container may be null, which memcpy must not be given even for
    // zero bytes.
    if (!v.empty()) std::memcpy(p, v.data(), v.size());
    p += v.size();
  } else if constexpr (std::is_same_v<T, DateTime>) {
    const auto w = v.ToWire();
    // The same sum as in ElemSize; change both together.
    const std::size_t n = (w.Count ? 1 + VarintSize(ZigZag(w.Count)) : 0) +
                          (w.Scale ? 1 + VarintSize(w.Scale) : 0);
    *p++ = static_cast<std::uint8_t>(n);
    // 0x08 is field 1 and 0x10 is field 2, both with the varint wire type 0: 1 << 3 and 2 << 3.
    if (w.Count) *p++ = 0x08, p = WriteVarint(p, ZigZag(w.Count));
    if (w.Scale) *p++ = 0x10, p = WriteVarint(p, w.Scale);
  } else if constexpr (Record<T>) {
    // The length goes before the content, so the nested record is measured again here. This
    // repeats at each level, so the cost grows with nesting depth.
    p = WriteVarint(p, RecordSize(v, depth + 1));
    RecordWrite(v, p, depth + 1);
  } else if constexpr (Pair<T>) {
    p = WriteVarint(p, EntrySize<1>(v.first, depth + 1) + EntrySize<2>(v.second, depth + 1));
    EntryWrite<1>(v.first, p, depth + 1);
    EntryWrite<2>(v.second, p, depth + 1);
  } else if constexpr (Shared<T> || Optional<T>) {
    // An absent list element still writes a zero length after its tag, so the elements after it
    // keep their positions. It reads back as a present, empty value.
    if (v)
      ElemWrite(*v, p, depth);
    else
      *p++ = 0;
  }
}

template <class T>
void ElemRead(ProtoReader& r, std::uint32_t field, WireType wt, T& v) {
  constexpr WireType expected = ElemWire<T>();
  if (wt != expected) ProtoReader::WrongWireType(field, wt, expected);
  if constexpr (VarintScalar<T>) {
    v = ScalarFromBits<T>(r.ReadVarint());
  } else if constexpr (std::is_same_v<T, double>) {
    const std::uint64_t bits = r.ReadFixed64();
    std::memcpy(&v, &bits, 8);
  } else if constexpr (std::is_same_v<T, float>) {
    const std::uint32_t bits = r.ReadFixed32();
    std::memcpy(&v, &bits, 4);
  } else if constexpr (std::is_same_v<T, std::string>) {
    auto s = r.ReadLen();
    v.assign(reinterpret_cast<const char*>(s.data()), s.size());
  } else if constexpr (std::is_same_v<T, Bytes>) {
    auto s = r.ReadLen();
    v.assign(s.begin(), s.end());
  } else if constexpr (std::is_same_v<T, DateTime>) {
    ProtoReader sub = r.Nested();
    // Both start at zero because the writer leaves zero parts out. Fields above 2 are skipped, but
    // 1 or 2 with another wire type is refused.
    std::int64_t count = 0;
    std::uint32_t scale = 0;
    std::uint32_t f;
    WireType w;
    while (sub.NextTag(f, w)) {
      if (f == 1 && w == WireType::Varint)
        count = UnZigZag(sub.ReadVarint());
      else if (f == 2 && w == WireType::Varint)
        scale = static_cast<std::uint32_t>(sub.ReadVarint());
      else if (f <= 2)
        ProtoReader::WrongWireType(f, w, WireType::Varint);
      else
        sub.Skip(w);
    }
    v = DateTime::FromWire(count, scale);
  } else if constexpr (Record<T>) {
    ProtoReader sub = r.Nested();
    RecordRead(sub, v);
  } else if constexpr (Pair<T>) {
    ProtoReader sub = r.Nested();
    std::uint32_t f;
    WireType w;
    // The halves may come in either order, and a missing one keeps what it held. For a map entry
    // that is the fresh default from FieldRead, so 08 03 alone gives key 3 with its value unset.
    while (sub.NextTag(f, w)) {
      if (f == 1)
        FieldRead(sub, f, w, v.first);
      else if (f == 2)
        FieldRead(sub, f, w, v.second);
      else
        sub.Skip(w);
    }
  } else if constexpr (Shared<T>) {
    // An existing object is merged into, so a second occurrence of a nested message adds to the
    // first.
    if (!v) v = std::make_shared<typename SharedOf<T>::type>();
    ElemRead(r, field, wt, *v);
  } else if constexpr (Optional<T>) {
    if (!v) v.emplace();
    ElemRead(r, field, wt, *v);
  }
}

template <class T>
constexpr std::size_t TagSize(std::uint32_t num) {
  // The wire type fills the low three bits, which are zero here, so it cannot change the length.
  // Fields 1 to 15 need one byte; 16 << 3 is 128 and needs two.
  return VarintSize(static_cast<std::uint64_t>(num) << 3);
}

template <std::uint32_t Num, class T>
void WriteTag(std::uint8_t*& p) {
  // Field 3 with a length-delimited value gives 3 << 3 | 2, which is 0x1a.
  constexpr std::uint64_t tag = (static_cast<std::uint64_t>(Num) << 3) |
                                static_cast<std::uint64_t>(ElemWire<T>());
  p = WriteVarint(p, tag);
}

// Whether a singular member is written: scalars and plain texts, bytes and lists only when
// non-zero/non-empty, optional and shared members when present, records always.
template <class T>
bool Present(const T& v) {
  if constexpr (VarintScalar<T>) {
    return ScalarBits(v) != 0;
  } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
    using U = std::conditional_t<std::is_same_v<T, double>, std::uint64_t, std::uint32_t>;
    // Compares bits, not values: -0.0 equals 0.0 but has its sign bit set, so it is still written
    // and its sign survives.
    U bits;
    std::memcpy(&bits, &v, sizeof v);
    return bits != 0;
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Bytes>) {
    return !v.empty();
  } else if constexpr (std::is_same_v<T, DateTime>) {
    return v != DateTime::MinValue();
  } else if constexpr (Shared<T> || Optional<T>) {
    return static_cast<bool>(v);
  } else {
    // A record with only default members still takes its tag and a zero length.
    return true;
  }
}

// A member of a record (or an envelope argument) at field Num.
template <std::uint32_t Num, class T>
std::size_t FieldSize(const T& v, int depth) {
  // A plain record needs no check here because it is always measured, and RecordSize checks it.
  // The write functions rely on this pass having run first.
  if constexpr (!Record<T>) CheckContractOf<T>();
  if constexpr (Vector<T>) {
    using E = typename VectorOf<T>::type;
    std::size_t n = 0;
    // Each element gets its own tag; lists of numbers are not packed when written, though
    // FieldRead accepts both forms.
    for (const auto& e : v) n += TagSize<E>(Num) + ElemSize(e, depth);
    return n;
  } else if constexpr (Map<T>) {
    using E = std::pair<typename MapOf<T>::key, typename MapOf<T>::mapped>;
    // A map travels as a repeated field whose elements are key and value pairs.
    std::size_t n = 0;
    for (const auto& e : v) n += TagSize<E>(Num) + ElemSize(e, depth);
    return n;
  } else if constexpr (OptionalRepeated<T>) {
    // Passes the same field number to the inner list or map, so a present but empty one adds no
    // bytes.
    return v ? FieldSize<Num>(*v, depth) : 0;
  } else if constexpr (Shared<T> || Optional<T>) {
    // Skips the Present test: an optional text that is present but empty still takes its tag and a
    // zero length.
    return v ? FieldSizeElem<Num>(*v, depth) : 0;
  } else {
    return Present(v) ? FieldSizeElem<Num>(v, depth) : 0;
  }
}

template <std::uint32_t Num, class T>
std::size_t FieldSizeElem(const T& v, int depth) {
  return TagSize<T>(Num) + ElemSize(v, depth);
}

// Follows FieldSize branch by branch. A member counted there but skipped here would leave stray
// zero bytes, and the reverse would write past the end of the buffer.
template <std::uint32_t Num, class T>
void FieldWrite(const T& v, std::uint8_t*& p, int depth) {
  if constexpr (Vector<T>) {
    using E = typename VectorOf<T>::type;
    for (const auto& e : v) {
      WriteTag<Num, E>(p);
      ElemWrite(e, p, depth);
    }
  } else if constexpr (Map<T>) {
    using E = std::pair<typename MapOf<T>::key, typename MapOf<T>::mapped>;
    for (const auto& e : v) {
      WriteTag<Num, E>(p);
      ElemWrite(e, p, depth);
    }
  } else if constexpr (OptionalRepeated<T>) {
    if (v) FieldWrite<Num>(*v, p, depth);
  } else if constexpr (Shared<T> || Optional<T>) {
    if (v) {
      // The tag is made from the type held inside, because ElemWire of the handle itself would be
      // length-delimited even around a number.
      WriteTag<Num, std::remove_cvref_t<decltype(*v)>>(p);
      ElemWrite(*v, p, depth);
    }
  } else {
    if (Present(v)) {
      WriteTag<Num, T>(p);
      ElemWrite(v, p, depth);
    }
  }
}

// Key and value of a map entry or pair: plain values always written, optional ones when present.
template <std::uint32_t Num, class T>
std::size_t EntrySize(const T& v, int depth) {
  // Each half of an entry is a single element under one tag, which leaves no way to carry a
  // repeated field.
  static_assert(!Vector<T> && !Map<T>, "lists and maps cannot be map keys or values");
  if constexpr (Shared<T> || Optional<T>)
    return v ? FieldSizeElem<Num>(*v, depth) : 0;
  else
    return FieldSizeElem<Num>(v, depth);
}

template <std::uint32_t Num, class T>
void EntryWrite(const T& v, std::uint8_t*& p, int depth) {
  if constexpr (Shared<T> || Optional<T>) {
    if (v) {
      WriteTag<Num, std::remove_cvref_t<decltype(*v)>>(p);
      ElemWrite(*v, p, depth);
    }
  } else {
    // Unlike a record member, a zero is written too: the pair of 0 and an empty text has the
    // content 08 00 12 00.
    WriteTag<Num, T>(p);
    ElemWrite(v, p, depth);
  }
}

template <class T>
void FieldRead(ProtoReader& r, std::uint32_t field, WireType wt, T& v) {
  if constexpr (Vector<T>) {
    using E = typename VectorOf<T>::type;
    if constexpr (ElemWire<E>() != WireType::Len) {
      // One length-delimited block may hold many numbers: for field 1, 0a 02 01 05 appends 1 and
      // 5. Elements that are length-delimited themselves cannot be packed, hence the compile-time
      // test around this.
      if (wt == WireType::Len) {  // packed scalars
        auto s = r.ReadLen();
        ProtoReader packed(s.data(), s.size(), r.Depth());
        while (!packed.AtEnd()) ElemRead(packed, field, ElemWire<E>(), v.emplace_back());
        return;
      }
    }
    ElemRead(r, field, wt, v.emplace_back());
  } else if constexpr (Map<T>) {
    // A fresh entry each time means that a repeated key replaces the earlier value instead of
    // merging with it, while the key keeps its first position.
    std::pair<typename MapOf<T>::key, typename MapOf<T>::mapped> entry{};
    ElemRead(r, field, wt, entry);
    v.InsertOrAssign(entry.first, std::move(entry.second));
  } else if constexpr (OptionalRepeated<T>) {
    // Made once, on the first element; later elements of the same field find it and append.
    if (!v) {
      if constexpr (Shared<T>)
        v = std::make_shared<typename SharedOf<T>::type>();
      else
        v.emplace();
    }
    FieldRead(r, field, wt, *v);
  } else {
    ElemRead(r, field, wt, v);
  }
}

template <Record R>
void CheckProtoContract() {
  // Refuses at run time, so generic code that names a JSON-only record still compiles.
  if constexpr (IsJsonOnly<R>) ThrowJsonOnly(Engine::SimpleName<R>());
}

template <Record R>
std::size_t RecordSize(const R& v, int depth) {
  CheckProtoContract<R>();
  // Tested while measuring, before any byte is written; it also stops a cycle of shared records.
  if (depth > MaxNestingDepth) ThrowEncodeTooDeep();
  using L = RecordMembers<R>;
  std::size_t n = 0;
  boost::mp11::mp_for_each<boost::mp11::mp_iota_c<MemberCount<R>>>([&](auto I) {
    using D = boost::mp11::mp_at_c<L, I>;
    n += FieldSize<static_cast<std::uint32_t>(I + 1)>(v.*D::pointer, depth);
  });
  return n;
}

// Has no checks of its own: RecordSize must have run on the same value, and the value must not
// change in between.
template <Record R>
void RecordWrite(const R& v, std::uint8_t*& p, int depth) {
  using L = RecordMembers<R>;
  boost::mp11::mp_for_each<boost::mp11::mp_iota_c<MemberCount<R>>>([&](auto I) {
    using D = boost::mp11::mp_at_c<L, I>;
    FieldWrite<static_cast<std::uint32_t>(I + 1)>(v.*D::pointer, p, depth);
  });
}

template <Record R>
void RecordRead(ProtoReader& r, R& v) {
  CheckProtoContract<R>();
  constexpr std::size_t N = MemberCount<R>;
  using L = RecordMembers<R>;
  // Checks the member types before reading, so a JSON-only member is refused even when its field
  // never arrives, just as in encoding.
  boost::mp11::mp_for_each<L>([](auto D) {
    CheckContractOf<std::remove_cvref_t<decltype(std::declval<R&>().*D.pointer)>>();
  });
  std::uint32_t field;
  WireType wt;
  while (r.NextTag(field, wt)) {
    // A record without members has no index to dispatch on, so its fields are all skipped.
    if constexpr (N > 0) {
      if (field <= N) {
        // Turns the run-time field number into a compile-time index: field 2 calls the lambda with
        // I = 1, the second member.
        boost::mp11::mp_with_index<N>(field - 1, [&](auto I) {
          using D = boost::mp11::mp_at_c<L, I>;
          FieldRead(r, field, wt, v.*D::pointer);
        });
        continue;
      }
    }
    r.Skip(wt);
  }
}

template <class T>
concept RecordHandle = (Shared<T> && Record<typename SharedOf<T>::type>) ||
                       (Optional<T> && Record<typename OptionalOf<T>::type>);

}  // namespace detail

// Appends the encoding of `value` to `out`.
template <class T>
void ProtoAppend(const T& value, Bytes& out) {
  using namespace detail;
  if constexpr (Record<T>) {
    // Measuring comes first, so a contract or depth error leaves `out` as it was.
    const std::size_t n = RecordSize(value, 0);
    const std::size_t old = out.size();
    out.resize(old + n);
    // Taken after the resize, which may move the buffer.
    std::uint8_t* p = out.data() + old;
    RecordWrite(value, p, 0);
  } else if constexpr (RecordHandle<T>) {
    // An absent record adds no bytes, but its type is still checked.
    if (value)
      ProtoAppend(*value, out);
    else
      CheckProtoContract<std::remove_cvref_t<decltype(*value)>>();
  } else {
    // The envelope follows the rules of a record member, so a bare zero or empty text encodes to
    // no bytes.
    const std::size_t n = FieldSize<1>(value, 0);
    const std::size_t old = out.size();
    out.resize(old + n);
    std::uint8_t* p = out.data() + old;
    FieldWrite<1>(value, p, 0);
  }
}

template <class T>
Bytes ProtoEncode(const T& value) {
  Bytes out;
  ProtoAppend(value, out);
  return out;
}

// Merges the message in `bytes` into `instance` and returns it.
template <class T>
T& ProtoMerge(std::span<const std::uint8_t> bytes, T& instance) {
  using namespace detail;
  // Fields are stored as they are read, so malformed input may leave the instance partly changed.
  ProtoReader r(bytes);
  if constexpr (Record<T>) {
    RecordRead(r, instance);
  } else if constexpr (RecordHandle<T>) {
    if (!instance) {
      if constexpr (Shared<T>)
        instance = std::make_shared<typename SharedOf<T>::type>();
      else
        instance.emplace();
    }
    RecordRead(r, *instance);
  } else {
    std::uint32_t field;
    WireType wt;
    // Field 1 may occur more than once: a list or map gathers the elements, and a plain number
    // keeps the last.
    while (r.NextTag(field, wt)) {
      if (field == 1)
        FieldRead(r, field, wt, instance);
      else
        r.Skip(wt);
    }
  }
  return instance;
}

// Decodes a whole buffer into a new value (a record handle is never left empty).
template <class T>
T ProtoDecode(std::span<const std::uint8_t> bytes) {
  // Supplies the value of any field missing from the input.
  T value{};
  ProtoMerge(bytes, value);
  return value;
}

}  // namespace Platform
