/*
 * Keeps the registry of component types and builds a template's object tree from JSON with its
 * help. Reading takes two passes: the first creates objects and components, collects their ids and
 * queues the field values; the second reads those values, when every id is known. Deserialization
 * callbacks follow last. Errors leave as TemplateError, and those found by the reader's own checks
 * carry a path such as "root.children[1]" that grows as the build descends.
 */
#include "engine/template_reader.h"

#include <map>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/event_system.h"
#include "engine/material.h"
#include "engine/particle_system.h"
#include "engine/ui_widgets.h"

namespace Engine {

// ---- the registry ----

const ComponentTypes::FieldInfo* ComponentTypes::TypeInfo::FindField(std::string_view field) const {
  // The result points into the fields vector, so adding a field to this type afterwards can
  // invalidate it.
  for (const auto& f : fields)
    if (f.name == field) return &f;
  return nullptr;
}

namespace {

// Declared ahead because Types and RegisterBuiltins reach each other: registering goes through
// Add, which asks for Types.
std::vector<std::unique_ptr<ComponentTypes::TypeInfo>>& Types();

// The engine's own components, registered in this order at first use of the registry.
void RegisterBuiltins() {
  ComponentTypes::Register<Canvas>("Canvas")
      .Property("renderMode", &Canvas::GetRenderMode, &Canvas::SetRenderMode)
      .Property("sortingOrder", &Canvas::SortingOrder, &Canvas::SetSortingOrder)
      .Property("planeDistance", &Canvas::PlaneDistance, &Canvas::SetPlaneDistance);
  ComponentTypes::Register<CanvasGroup>("CanvasGroup")
      .Property("alpha", &CanvasGroup::Alpha, &CanvasGroup::SetAlpha)
      .Property("interactable", &CanvasGroup::Interactable, &CanvasGroup::SetInteractable)
      .Property("blocksRaycasts", &CanvasGroup::BlocksRaycasts, &CanvasGroup::SetBlocksRaycasts);
  // Registered without fields: a template can name this type, but any key inside its "fields" is
  // refused.
  ComponentTypes::Register<GraphicRaycaster>("GraphicRaycaster");
  ComponentTypes::Register<Image>("Image")
      .Property("color", &Image::GetColor, &Image::SetColor)
      .Property("raycastTarget", &Image::RaycastTarget, &Image::SetRaycastTarget)
      .Property("sprite", &Image::Sprite, &Image::SetSprite)
      .Property("fillAmount", &Image::FillAmount, &Image::SetFillAmount);
  ComponentTypes::Register<RawImage>("RawImage")
      .Property("color", &RawImage::GetColor, &RawImage::SetColor)
      .Property("raycastTarget", &RawImage::RaycastTarget, &RawImage::SetRaycastTarget)
      .Property("texture", &RawImage::Texture, &RawImage::SetTexture)
      .Property("uvRect", &RawImage::UvRect, &RawImage::SetUvRect);
  ComponentTypes::Register<Text>("Text")
      .Property("color", &Text::GetColor, &Text::SetColor)
      .Property("raycastTarget", &Text::RaycastTarget, &Text::SetRaycastTarget)
      .Property("text", &Text::GetText, &Text::SetText);
  ComponentTypes::Register<RichText>("RichText")
      .Property("color", &RichText::GetColor, &RichText::SetColor)
      .Property("raycastTarget", &RichText::RaycastTarget, &RichText::SetRaycastTarget)
      .Property("text", &RichText::GetText, &RichText::SetText);
  ComponentTypes::Register<Button>("Button").Property("interactable", &Button::Interactable, &Button::SetInteractable);
  ComponentTypes::Register<Slider>("Slider")
      .Property("interactable", &Slider::Interactable, &Slider::SetInteractable)
      .Property("wholeNumbers", &Slider::WholeNumbers, &Slider::SetWholeNumbers)
      .Property("value", &Slider::Value, &Slider::SetValueWithoutNotify);
  ComponentTypes::Register<Camera>("Camera")
      .Property("orthographic", &Camera::Orthographic, &Camera::SetOrthographic)
      .Property("orthographicSize", &Camera::OrthographicSize, &Camera::SetOrthographicSize)
      .Property("fieldOfView", &Camera::FieldOfView, &Camera::SetFieldOfView);
  ComponentTypes::Register<ParticleSystem>("ParticleSystem")
      .Property("duration", &ParticleSystem::Duration, &ParticleSystem::SetDuration)
      .Property("loop", &ParticleSystem::Loop, &ParticleSystem::SetLoop)
      .Property("playOnAwake", &ParticleSystem::PlayOnAwake, &ParticleSystem::SetPlayOnAwake);
  ComponentTypes::Register<AudioSource>("AudioSource")
      .Property("volume", &AudioSource::Volume, &AudioSource::SetVolume)
      .Property("loop", &AudioSource::Loop, &AudioSource::SetLoop);
  ComponentTypes::Register<MeshRenderer>("MeshRenderer");
  ComponentTypes::Register<SpriteRenderer>("SpriteRenderer")
      .Property("sprite", &SpriteRenderer::Sprite, &SpriteRenderer::SetSprite);
  ComponentTypes::Register<EventSystem>("EventSystem");
}

std::vector<std::unique_ptr<ComponentTypes::TypeInfo>>& Types() {
  // Held by pointer so that a TypeInfo keeps its address while the vector grows; Builder and the
  // callers of Find hold on to that address.
  static std::vector<std::unique_ptr<ComponentTypes::TypeInfo>> types;
  static bool builtins = false;
  if (!builtins) {
    builtins = true;  // before registering: Register comes back here
    RegisterBuiltins();
  }
  return types;
}

}  // namespace

// A repeated registration overwrites the matching entry in place. Its TypeInfo address stays good,
// but the field list starts empty again, so FieldInfo pointers taken earlier no longer hold.
ComponentTypes::TypeInfo& ComponentTypes::Add(TypeInfo info) {
  auto& types = Types();
  for (auto& t : types)
    if (t->name == info.name || t->type == info.type) {
      *t = std::move(info);
      return *t;
    }
  types.push_back(std::make_unique<TypeInfo>(std::move(info)));
  return *types.back();
}

const ComponentTypes::TypeInfo* ComponentTypes::Find(std::string_view name) {
  for (auto& t : Types())
    if (t->name == name) return t.get();
  return nullptr;
}

// Matches the exact type: a class derived from a registered one is not found through its base.
const ComponentTypes::TypeInfo* ComponentTypes::Find(const std::type_info& type) {
  std::type_index idx(type);
  for (auto& t : Types())
    if (t->type == idx) return t.get();
  return nullptr;
}

// ---- the reader ----

namespace {

using boost::json::object;
using boost::json::value;
using serialization::Codec;
using serialization::Context;

// Good for one Run: ids, queued fields and the object count build up in the members and are not
// cleared.
class Reader : public serialization::RefResolver {
 public:
  Object* Find(std::string_view id) const override {
    auto it = ids_.find(id);
    return it == ids_.end() ? nullptr : it->second;
  }

  std::shared_ptr<GameObject> Run(std::string_view json) {
    boost::json::parse_options opts;
    // An object at level n sits at JSON depth 2n, since each level adds an array and an object.
    // The limit leaves room above that, so too deep a tree reaches BuildObject's own check, which
    // reports the path.
    opts.max_depth = TemplateReader::MaxDepth * 4 + 16;  // objects nest through "children" arrays
    boost::system::error_code ec;
    // Declared before doc because doc's memory comes from it and it must be destroyed later.
    boost::json::monotonic_resource mr;
    value doc = boost::json::parse(json, ec, &mr, opts);
    if (ec) throw TemplateError("Template: not valid JSON: " + ec.message());
    Context cx{this, "document"};
    const object* top = doc.if_object();
    if (!top) cx.Fail("expected an object");
    const value* version = top->if_contains("template");
    // The number has to be written as an integer; 1.0 parses as a double and is refused.
    if (!version || !version->is_int64() || version->get_int64() != 1) cx.Fail("expected \"template\": 1");
    for (const auto& kv : *top)
      if (kv.key() != "template" && kv.key() != "root") cx.Fail("unknown key \"" + std::string(kv.key()) + "\"");
    const value* root = top->if_contains("root");
    if (!root) cx.Fail("no \"root\" object");
    // Pass 1: objects and components; pass 2: fields (references may point forward).
    std::shared_ptr<GameObject> tmpl = BuildObject(*root, nullptr, {this, "root"}, 1);
    // Values are read in the order they were queued: an object's own components first, then those
    // of its children.
    for (auto& f : pending_) f.field->read(*f.component.Get(), *f.json, f.cx);
    // A separate loop, so a receiver that follows a reference to another component finds that
    // one's fields already read too.
    for (auto& c : created_)
      if (auto* r = dynamic_cast<ISerializationCallbackReceiver*>(c.Get())) r->OnAfterDeserialize();
    return tmpl;
  }

 private:
  // A field value put off to the second pass. json points into the document held by Run and field
  // into the registry, so neither may change in between.
  struct Pending {
    const ComponentTypes::FieldInfo* field;
    Handle<Component> component;
    const value* json;
    Context cx;
  };

  // Objects and components share one id space, so a component can't reuse the id of an object. The
  // id is optional.
  void AddId(const object& o, Object* target, const Context& cx) {
    const value* id = o.if_contains("id");
    if (!id) return;
    if (!id->is_string() || id->get_string().empty()) cx.Fail("\"id\" must be a non-empty string");
    if (!ids_.emplace(std::string(id->get_string()), target).second)
      cx.Fail("the id \"" + std::string(id->get_string()) + "\" is used twice");
  }

  // Returns false and leaves out untouched when the key is absent, so the caller's initial value
  // serves as the default. A key that is present must hold a valid value. Under "root", an error
  // in "pivot" is reported at "root.pivot".
  template <class V>
  static bool ReadKey(const object& o, const char* key, V& out, const Context& cx) {
    const value* v = o.if_contains(key);
    if (!v) return false;
    Codec<V>::Read(*v, out, {cx.refs, cx.path + "." + key});
    return true;
  }

  // Builds one object and, by recursion, its subtree. Only the root call returns an owning
  // pointer; for a child the result is empty and the caller ignores it.
  std::shared_ptr<GameObject> BuildObject(const value& j, GameObject* parent, const Context& cx, int depth) {
    if (depth > TemplateReader::MaxDepth)
      cx.Fail("objects nest deeper than " + std::to_string(TemplateReader::MaxDepth) + " levels");
    // Counts over the whole tree, not per level; exactly MaxObjects objects are still accepted.
    if (++objects_ > TemplateReader::MaxObjects)
      cx.Fail("more than " + std::to_string(TemplateReader::MaxObjects) + " objects");
    const object* o = j.if_object();
    if (!o) cx.Fail("expected an object");
    static const char* const kKeys[] = {"name", "id", "active", "tag", "rect", "position", "euler", "scale",
                                        "anchorMin", "anchorMax", "pivot", "sizeDelta", "anchoredPosition",
                                        "components", "children"};
    // Unknown keys fail before the object is created, so a misspelt key is reported instead of
    // silently leaving a default.
    for (const auto& kv : *o) {
      bool known = false;
      for (const char* k : kKeys) known = known || kv.key() == k;
      if (!known) cx.Fail("unknown key \"" + std::string(kv.key()) + "\"");
    }
    std::string name;
    if (!ReadKey(*o, "name", name, cx)) cx.Fail("no \"name\"");
    // Read ahead of the other settings because the transform kind is passed in at creation.
    bool rect = false;
    ReadKey(*o, "rect", rect, cx);
    auto kind = rect ? GameObject::TransformKind::Rect : GameObject::TransformKind::Plain;
    std::shared_ptr<GameObject> owned;
    GameObject* go;
    if (parent) {
      go = GameObject::Create(name, parent, kind);
    } else {
      owned = GameObject::CreateTemplate(name, kind);
      go = owned.get();
    }
    // Recorded during the first pass, so that references from anywhere in the tree can resolve in
    // the second.
    AddId(*o, go, cx);
    bool active = true;
    if (ReadKey(*o, "active", active, cx)) go->SetActive(active);
    std::string tag;
    if (ReadKey(*o, "tag", tag, cx)) go->SetTag(tag);
    Transform* t = go->GetTransform();
    Vector3 v3;
    if (ReadKey(*o, "position", v3, cx)) t->SetLocalPosition(v3);
    if (ReadKey(*o, "euler", v3, cx)) t->SetLocalEulerAngles(v3);
    if (ReadKey(*o, "scale", v3, cx)) t->SetLocalScale(v3);
    // Null for a plain transform, which the loop below uses to refuse rect keys.
    auto* rt = dynamic_cast<RectTransform*>(t);
    Vector2 v2;
    struct RectKey {
      const char* key;
      void (RectTransform::*set)(Vector2);
    };
    for (RectKey k : {RectKey{"anchorMin", &RectTransform::SetAnchorMin}, RectKey{"anchorMax", &RectTransform::SetAnchorMax},
                      RectKey{"pivot", &RectTransform::SetPivot}, RectKey{"sizeDelta", &RectTransform::SetSizeDelta},
                      RectKey{"anchoredPosition", &RectTransform::SetAnchoredPosition}}) {
      // An absent key is skipped before the rect check, so plain objects pass as long as they use
      // none of these keys. With "pivot" but no "rect": true, the read fails.
      if (!ReadKey(*o, k.key, v2, cx)) continue;
      if (!rt) cx.Fail(std::string("\"") + k.key + "\" needs \"rect\": true");
      (rt->*k.set)(v2);
    }
    if (const value* comps = o->if_contains("components")) {
      if (!comps->is_array()) cx.Fail("\"components\" must be an array");
      for (std::size_t i = 0; i < comps->get_array().size(); ++i)
        BuildComponent(comps->get_array()[i], *go, {this, cx.path + ".components[" + std::to_string(i) + "]"});
    }
    if (const value* kids = o->if_contains("children")) {
      if (!kids->is_array()) cx.Fail("\"children\" must be an array");
      // The path grows with each level, for example "root.children[0].children[2]", and depth + 1
      // feeds the nesting check.
      for (std::size_t i = 0; i < kids->get_array().size(); ++i)
        BuildObject(kids->get_array()[i], go, {this, cx.path + ".children[" + std::to_string(i) + "]"}, depth + 1);
    }
    return owned;
  }

  // Creates the component at once but only queues its fields. Type and field names are checked
  // here, so a wrong name is reported before any field value is read.
  void BuildComponent(const value& j, GameObject& go, const Context& cx) {
    const object* o = j.if_object();
    if (!o) cx.Fail("expected an object");
    for (const auto& kv : *o)
      if (kv.key() != "type" && kv.key() != "id" && kv.key() != "fields")
        cx.Fail("unknown key \"" + std::string(kv.key()) + "\"");
    std::string type;
    if (!ReadKey(*o, "type", type, cx)) cx.Fail("no \"type\"");
    const ComponentTypes::TypeInfo* info = ComponentTypes::Find(type);
    if (!info) cx.Fail("unknown component \"" + type + "\"");
    Component* c = info->add(go);
    // The registry's add returns null for a type that has no default constructor.
    if (!c) cx.Fail("the component \"" + type + "\" cannot be made");
    // Creation order is kept, and the callbacks in Run follow it.
    created_.emplace_back(c);
    AddId(*o, c, cx);
    if (const value* fields = o->if_contains("fields")) {
      if (!fields->is_object()) cx.Fail("\"fields\" must be an object");
      for (const auto& kv : fields->get_object()) {
        const ComponentTypes::FieldInfo* f = info->FindField(kv.key());
        if (!f) cx.Fail("the component \"" + type + "\" has no saved field \"" + std::string(kv.key()) + "\"");
        // Storing the address of the value works because the parsed document is not modified after
        // parsing.
        pending_.push_back({f, c, &kv.value(), {this, cx.path + ".fields." + std::string(kv.key())}});
      }
    }
  }

  // std::less<> lets Find search by string_view without building a std::string.
  std::map<std::string, Object*, std::less<>> ids_;
  std::vector<Pending> pending_;
  std::vector<Handle<Component>> created_;
  std::size_t objects_ = 0;
};

}  // namespace

std::shared_ptr<GameObject> TemplateReader::Read(std::string_view json) {
  Reader reader;
  try {
    return reader.Run(json);
  } catch (const TemplateError&) {
    // Rethrown as it is: TemplateError is a std::exception too, and the next handler would put the
    // prefix on a second time.
    throw;
  } catch (const std::exception& e) {  // a setter refusing a value
    // The message has no path here, since the context of the failing field is gone by now.
    throw TemplateError(std::string("Template: ") + e.what());
  }
}

}  // namespace Engine
