/*
 * Looks up text properties and object references by scanning the saved lists from the front, so
 * list order decides between equal keys. The int and bool getters share one lookup and pass the
 * text to parsers that return empty on bad input, which the getters turn into an exception naming
 * key, object and value. The int and bool setters end in the string setter. The typed object
 * getters share one lookup that checks the reference before a component is asked for.
 */
#include "tilemap3dex/tile_data.h"

#include <string>
#include <typeinfo>

#include "engine/simple_name.h"

namespace Tarsk::Tilemap3D {
namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The result is a view into the caller's text and must not outlive it.
std::string_view Trim(std::string_view s, bool nul_too) {
  auto blank = [&](char c) { return IsBlank(c) || (nul_too && c == '\0'); };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// An absent stored key matches nothing, not even an empty key.
bool KeyIs(const std::optional<std::string>& stored, std::string_view key) { return stored && *stored == key; }

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

std::optional<std::int32_t> ParseInt32(std::string_view text) {
  std::string_view s = Trim(text, false);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    // Checking after each digit keeps v at 21474836489 or less, so int64 cannot overflow however
    // long the text is. 2147483648 itself must pass, because negated it is the lowest int32.
    if (v > 2147483648LL) return std::nullopt;  // beyond the int32 range either way
  }
  if (negative) v = -v;
  // Only 2147483648 without a minus sign is still out of range here.
  if (v > 2147483647LL) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

std::optional<bool> ParseBool(std::string_view text) {
  const std::string_view s = Trim(text, true);
  if (EqualsIgnoreCase(s, "true")) return true;
  if (EqualsIgnoreCase(s, "false")) return false;
  return std::nullopt;
}

bool IsWorldSpace(const Engine::RichText& text) { return !text.GetRectTransform(); }

// A returned entry has a non-empty Value, so the callers dereference it without a check.
const TileProperty* TileData::FirstWithValue(std::string_view key) const {
  for (const auto& p : props_)
    if (KeyIs(p.Key, key) && p.Value && !p.Value->empty()) return &p;
  return nullptr;
}

TileProperty* TileData::First(std::string_view key) {
  for (auto& p : props_)
    if (KeyIs(p.Key, key)) return &p;
  return nullptr;
}

std::optional<std::string> TileData::GetPropertyAsString(std::string_view key) const {
  for (const auto& p : props_)
    if (KeyIs(p.Key, key)) return p.Value;
  return std::string();
}

void TileData::SetPropertyAsString(std::string_view key, std::optional<std::string> v) {
  // Writes to the first entry even if its value is empty. With "Lv" stored as "5" then "8",
  // clearing it empties the first entry, and the int getter then answers 8.
  if (TileProperty* p = First(key)) p->Value = std::move(v);
}

std::int32_t TileData::GetPropertyAsInt(std::string_view key) const {
  const TileProperty* p = FirstWithValue(key);
  if (!p) return 0;
  if (auto v = ParseInt32(*p->Value)) return *v;
  throw PropertyFormatError("Property " + Quoted(key) + " of " + Name() + ": " + Quoted(*p->Value) +
                            " is not a decimal int32");
}

void TileData::SetPropertyAsInt(std::string_view key, std::int32_t v) { SetPropertyAsString(key, std::to_string(v)); }

bool TileData::GetPropertyAsBool(std::string_view key) const {
  const TileProperty* p = FirstWithValue(key);
  if (!p) return false;
  // These compare the exact text, without trimming: " 1" or "01" gets past both and raises below.
  if (*p->Value == "0") return false;
  if (*p->Value == "1") return true;
  if (auto v = ParseBool(*p->Value)) return *v;
  throw PropertyFormatError("Property " + Quoted(key) + " of " + Name() + ": " + Quoted(*p->Value) +
                            " is not a boolean");
}

void TileData::SetPropertyAsBool(std::string_view key, bool v) { SetPropertyAsString(key, v ? "1" : "0"); }

Engine::GameObject* TileData::FindObj(std::string_view key) const {
  for (const auto& o : objs_) {
    if (!KeyIs(o.Key, key)) continue;
    Engine::Object* obj = o.Obj.Get();
    // A key whose reference leads nowhere is an error, while a key with no entry gives null. Later
    // entries of the same key are not tried.
    if (!obj) throw Engine::MissingReferenceError("GameObject");
    auto* go = dynamic_cast<Engine::GameObject*>(obj);
    if (!go)
      throw ObjectCastError("Object " + Quoted(key) + " of " + Name() + " is not a scene object (" +
                            Engine::SimpleName(typeid(*obj)) + ")");
    return go;
  }
  return nullptr;
}

Engine::Transform* TileData::GetObjAsTransform(std::string_view key) const {
  Engine::GameObject* go = FindObj(key);
  return go ? go->GetTransform() : nullptr;
}

// Text of the other kind gives null, as does an object without rich text.
Engine::RichText* TileData::GetObjAsGuiRichText(std::string_view key) const {
  Engine::RichText* t = GetObj<Engine::RichText>(key);
  return t && !IsWorldSpace(*t) ? t : nullptr;
}

Engine::RichText* TileData::GetObjAsRichText(std::string_view key) const {
  Engine::RichText* t = GetObj<Engine::RichText>(key);
  return t && IsWorldSpace(*t) ? t : nullptr;
}

void TileData::RemapReferences(const Engine::CloneMap& map) {
  // Only this list holds references; the type name and properties are plain text and need no
  // remapping.
  for (auto& o : objs_) map.Remap(o.Obj);
}

}  // namespace Tarsk::Tilemap3D
