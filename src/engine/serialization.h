#pragma once
// Saved members of components, the serialization hooks, and the component type registry that the
// template reader (template_reader.h) and Instantiate use.
//
// A component type is registered once, by name, with the members that are saved:
//   ComponentTypes::Register<ReferenceCollector>("ReferenceCollector").Field("data", &ReferenceCollector::data);
// or with a getter and setter pair (.Property). Saved values: bool, integers, float, double,
// std::string, Vector2/3/4, Vector3Int, Quaternion, Color, Rect, enumerations (as integers), Handle<GameObject> and
// Handle<component> (references), std::vector and std::optional (null: absent) of saved values,
// and structs described with BOOST_DESCRIBE_STRUCT whose members are saved values.
//
// Instantiate copies a registered component as default construction plus its saved members
// (references into the copied tree point at the copy); other members keep their defaults.
// Unregistered components are copied whole (copy constructor), as before. Components that
// implement ISerializationCallbackReceiver hear OnBeforeSerialize on the original before the copy
// is made and OnAfterDeserialize on the copy once every saved member is in place; the template
// reader calls OnAfterDeserialize after reading a template.
#include <boost/describe.hpp>
#include <boost/json.hpp>
#include <boost/mp11.hpp>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/game_object.h"
#include "engine/math_types.h"
#include "engine/vector3_int.h"

namespace Engine {

struct ISerializationCallbackReceiver {
  virtual ~ISerializationCallbackReceiver() = default;
  virtual void OnBeforeSerialize() = 0;
  virtual void OnAfterDeserialize() = 0;
};

// A template that cannot be read; what() names the place in the document ("root.children[1]...").
class TemplateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace serialization {

// Resolves {"ref": "id"} while a template is read.
class RefResolver {
 public:
  virtual ~RefResolver() = default;
  // The object or component carrying that id; null when the tree has none.
  virtual Object* Find(std::string_view id) const = 0;
};

struct Context {
  const RefResolver* refs = nullptr;
  std::string path;
  [[noreturn]] void Fail(const std::string& why) const { throw TemplateError("Template: " + path + ": " + why); }
};

template <class V, class = void>
struct Codec;

inline float Number(const boost::json::value& v, const Context& cx) {
  if (v.is_double()) return static_cast<float>(v.get_double());
  if (v.is_int64()) return static_cast<float>(v.get_int64());
  if (v.is_uint64()) return static_cast<float>(v.get_uint64());
  cx.Fail("expected a number");
}

template <class V>
struct Codec<V, std::enable_if_t<std::is_arithmetic_v<V> && !std::is_same_v<V, bool>>> {
  static void Read(const boost::json::value& j, V& out, const Context& cx) {
    if constexpr (std::is_integral_v<V>) {
      std::int64_t n;
      if (j.is_int64())
        n = j.get_int64();
      else if (j.is_uint64() && j.get_uint64() <= std::uint64_t(INT64_MAX))
        n = std::int64_t(j.get_uint64());
      else
        cx.Fail("expected an integer");
      if (n < std::int64_t(std::numeric_limits<V>::min()) || (n > 0 && std::uint64_t(n) > std::uint64_t(std::numeric_limits<V>::max())))
        cx.Fail("integer out of range");
      out = static_cast<V>(n);
    } else {
      out = static_cast<V>(j.is_double() ? j.get_double() : Number(j, cx));
      if (!std::isfinite(out)) cx.Fail("number out of range");
    }
  }
  static void Remap(V&, const CloneMap&) {}
};

template <class V>
struct Codec<V, std::enable_if_t<std::is_enum_v<V>>> {
  static void Read(const boost::json::value& j, V& out, const Context& cx) {
    std::underlying_type_t<V> n{};
    Codec<std::underlying_type_t<V>>::Read(j, n, cx);
    out = static_cast<V>(n);
  }
  static void Remap(V&, const CloneMap&) {}
};

template <>
struct Codec<bool> {
  static void Read(const boost::json::value& j, bool& out, const Context& cx) {
    if (!j.is_bool()) cx.Fail("expected true or false");
    out = j.get_bool();
  }
  static void Remap(bool&, const CloneMap&) {}
};

template <>
struct Codec<std::string> {
  static void Read(const boost::json::value& j, std::string& out, const Context& cx) {
    if (!j.is_string()) cx.Fail("expected a string");
    out = std::string(j.get_string());
  }
  static void Remap(std::string&, const CloneMap&) {}
};

// Fixed-size float groups as arrays: Vector2 [x, y], Vector3, Vector4, Color [r, g, b, a], Rect [x, y, w, h].
template <class V, std::size_t N>
struct FloatArrayCodec {
  static void Read(const boost::json::value& j, V& out, const Context& cx) {
    if (!j.is_array() || j.get_array().size() != N) cx.Fail("expected an array of " + std::to_string(N) + " numbers");
    float f[N];
    for (std::size_t i = 0; i < N; ++i) {
      f[i] = Number(j.get_array()[i], cx);
      if (!std::isfinite(f[i])) cx.Fail("number out of range");
    }
    std::memcpy(static_cast<void*>(&out), f, sizeof f);
  }
  static void Remap(V&, const CloneMap&) {}
};
template <> struct Codec<Vector2> : FloatArrayCodec<Vector2, 2> {};
template <> struct Codec<Vector3> : FloatArrayCodec<Vector3, 3> {};
template <> struct Codec<Vector4> : FloatArrayCodec<Vector4, 4> {};
template <> struct Codec<Color> : FloatArrayCodec<Color, 4> {};
template <> struct Codec<Quaternion> : FloatArrayCodec<Quaternion, 4> {};  // [x, y, z, w]
template <> struct Codec<Rect> : FloatArrayCodec<Rect, 4> {};

// Integer cells as [x, y, z].
template <>
struct Codec<Vector3Int> {
  static void Read(const boost::json::value& j, Vector3Int& out, const Context& cx) {
    if (!j.is_array() || j.get_array().size() != 3) cx.Fail("expected an array of 3 integers");
    std::int32_t* xyz[] = {&out.x, &out.y, &out.z};
    for (std::size_t i = 0; i < 3; ++i) Codec<std::int32_t>::Read(j.get_array()[i], *xyz[i], cx);
  }
  static void Remap(Vector3Int&, const CloneMap&) {}
};

template <class T>
struct Codec<Handle<T>> {
  static void Read(const boost::json::value& j, Handle<T>& out, const Context& cx) {
    if (j.is_null()) {
      out.Reset();
      return;
    }
    const boost::json::object* o = j.if_object();
    const boost::json::value* id = o ? o->if_contains("ref") : nullptr;
    if (!id || !id->is_string() || o->size() != 1) cx.Fail("expected null or {\"ref\": \"id\"}");
    Object* target = cx.refs ? cx.refs->Find(id->get_string()) : nullptr;
    if (!target) cx.Fail("the reference \"" + std::string(id->get_string()) + "\" names nothing in the template");
    T* typed = dynamic_cast<T*>(target);
    if constexpr (std::is_base_of_v<Component, T>)
      if (!typed)
        if (auto* go = dynamic_cast<GameObject*>(target)) typed = go->GetComponent<T>();
    if (!typed) cx.Fail("the reference \"" + std::string(id->get_string()) + "\" is no " + SimpleName<T>());
    out = Handle<T>(typed);
  }
  static void Remap(Handle<T>& h, const CloneMap& map) { map.Remap(h); }
};

// Absent or a value: null, or the value's own form.
template <class V>
struct Codec<std::optional<V>> {
  static void Read(const boost::json::value& j, std::optional<V>& out, const Context& cx) {
    if (j.is_null()) {
      out.reset();
      return;
    }
    V v{};
    Codec<V>::Read(j, v, cx);
    out = std::move(v);
  }
  static void Remap(std::optional<V>& v, const CloneMap& map) {
    if (v) Codec<V>::Remap(*v, map);
  }
};

template <class V>
struct Codec<std::vector<V>> {
  static void Read(const boost::json::value& j, std::vector<V>& out, const Context& cx) {
    if (!j.is_array()) cx.Fail("expected an array");
    std::vector<V> items;
    Context inner = cx;
    for (std::size_t i = 0; i < j.get_array().size(); ++i) {
      inner.path = cx.path + "[" + std::to_string(i) + "]";
      items.emplace_back();
      Codec<V>::Read(j.get_array()[i], items.back(), inner);
    }
    out = std::move(items);
  }
  static void Remap(std::vector<V>& v, const CloneMap& map) {
    for (auto& x : v) Codec<V>::Remap(x, map);
  }
};

template <class V>
struct Codec<V, std::enable_if_t<boost::describe::has_describe_members<V>::value>> {
  using Members = boost::describe::describe_members<V, boost::describe::mod_public>;
  static void Read(const boost::json::value& j, V& out, const Context& cx) {
    const boost::json::object* o = j.if_object();
    if (!o) cx.Fail("expected an object");
    for (const auto& kv : *o) {
      bool known = false;
      boost::mp11::mp_for_each<Members>([&](auto d) { known = known || kv.key() == d.name; });
      if (!known) cx.Fail("unknown member \"" + std::string(kv.key()) + "\"");
    }
    boost::mp11::mp_for_each<Members>([&](auto d) {
      if (const boost::json::value* v = o->if_contains(d.name)) {
        Context inner{cx.refs, cx.path + "." + d.name};
        Codec<std::remove_cvref_t<decltype(out.*d.pointer)>>::Read(*v, out.*d.pointer, inner);
      }
    });
  }
  static void Remap(V& v, const CloneMap& map) {
    boost::mp11::mp_for_each<Members>([&](auto d) {
      Codec<std::remove_cvref_t<decltype(v.*d.pointer)>>::Remap(v.*d.pointer, map);
    });
  }
};

}  // namespace serialization

class ComponentTypes {
 public:
  struct FieldInfo {
    std::string name;
    std::function<void(Component&, const boost::json::value&, const serialization::Context&)> read;
    // Copies the saved value from src to dst, references pointed into the copy.
    std::function<void(Component& dst, const Component& src, const CloneMap&)> copy;
  };
  struct TypeInfo {
    std::string name;
    std::type_index type;
    std::function<std::shared_ptr<Component>()> make;     // unattached, default-constructed
    std::function<Component*(GameObject&)> add;           // AddComponent<T>
    std::vector<FieldInfo> fields;
    const FieldInfo* FindField(std::string_view field) const;
  };

  template <class T>
  class Builder {
   public:
    explicit Builder(TypeInfo& info) : info_(&info) {}
    template <class M>
    Builder& Field(std::string name, M T::*member) {
      info_->fields.push_back({std::move(name),
                               [member](Component& c, const boost::json::value& j, const serialization::Context& cx) {
                                 serialization::Codec<M>::Read(j, static_cast<T&>(c).*member, cx);
                               },
                               [member](Component& dst, const Component& src, const CloneMap& map) {
                                 M v = static_cast<const T&>(src).*member;
                                 serialization::Codec<M>::Remap(v, map);
                                 static_cast<T&>(dst).*member = std::move(v);
                               }});
      return *this;
    }
    template <class G, class S>
    Builder& Property(std::string name, G getter, S setter) {
      using M = std::remove_cvref_t<std::invoke_result_t<G, const T&>>;
      info_->fields.push_back({std::move(name),
                               [setter](Component& c, const boost::json::value& j, const serialization::Context& cx) {
                                 M v{};
                                 serialization::Codec<M>::Read(j, v, cx);
                                 std::invoke(setter, static_cast<T&>(c), std::move(v));
                               },
                               [getter, setter](Component& dst, const Component& src, const CloneMap& map) {
                                 M v = std::invoke(getter, static_cast<const T&>(src));
                                 serialization::Codec<M>::Remap(v, map);
                                 std::invoke(setter, static_cast<T&>(dst), std::move(v));
                               }});
      return *this;
    }

   private:
    TypeInfo* info_;
  };

  // Registers T under name (replacing an earlier registration of the same name or type).
  template <class T>
  static Builder<T> Register(std::string name) {
    static_assert(std::is_base_of_v<Component, T> && !std::is_base_of_v<Transform, T>);
    TypeInfo& info = Add(TypeInfo{std::move(name), std::type_index(typeid(T)), [] {
                                    if constexpr (std::is_default_constructible_v<T>)
                                      return std::shared_ptr<Component>(std::make_shared<T>());
                                    else
                                      return std::shared_ptr<Component>();
                                  },
                                  [](GameObject& go) -> Component* {
                                    if constexpr (std::is_default_constructible_v<T>)
                                      return go.AddComponent<T>();
                                    else
                                      return nullptr;
                                  },
                                  {}});
    return Builder<T>(info);
  }
  static const TypeInfo* Find(std::string_view name);
  static const TypeInfo* Find(const std::type_info& type);

 private:
  static TypeInfo& Add(TypeInfo info);
};

}  // namespace Engine
