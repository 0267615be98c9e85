#pragma once
// Level data on placed tiles (TileObj) and other level objects (SceneObj): a type name, text
// properties and named object references, edited in the editor and saved with the level.
//
// Keys compare with exact, case-sensitive equality; with several entries of one key the first
// counts. Getters:
//   GetPropertyAsString  the first entry's value as stored (absent possible); no entry: "".
//   GetPropertyAsInt     the first entry whose value is neither absent nor empty, as a decimal
//                        int32 (blanks around it and a leading sign allowed); none: 0.
//   GetPropertyAsBool    the same entry rule; "0" false, "1" true, else "True"/"False" in any
//                        letter case with blanks around it; none: false.
// A value that does not parse (an int32 overflow included) raises PropertyFormatError. Setters
// change the first entry of the key (ints in decimal, booleans as "1"/"0"); a missing key changes
// nothing: they never add an entry and never notify (TilemapInfo relays changes).
// GetObj<T>: the first reference of the key, which must be a live scene object (else
// Engine::MissingReferenceError, or ObjectCastError for an engine object of another kind), asked
// for its T; no entry of the key: null.
// Saved with the level: TileType, Props and Objs (see RegisterLevelDataTypes).
// Main thread only.
#include <boost/describe.hpp>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/game_object.h"
#include "engine/object.h"
#include "engine/ui_widgets.h"

namespace Tarsk::Tilemap3D {

class PropertyFormatError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A named reference that is not a scene object.
class ObjectCastError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

struct TileProperty {
  std::optional<std::string> Key;
  std::optional<std::string> Value;
  bool IsEmpty() const { return !Key || Key->empty(); }
};
BOOST_DESCRIBE_STRUCT(TileProperty, (), (Key, Value))

struct TileGo {
  std::optional<std::string> Key;
  Engine::Handle<Engine::Object> Obj;  // expected to be a scene object
};
BOOST_DESCRIBE_STRUCT(TileGo, (), (Key, Obj))

// Registers the saved members of the level-data behaviours for templates and Instantiate
// ("TileObj", "SceneObj": TileType, Props, Objs; "FPSCounter": checkInterval, currentFrameRate;
// "TilemapInfo", "Tilemap4Bramblo": none). Their constructors call it; calling it again does nothing.
void RegisterLevelDataTypes();

// Decimal int32 text as the properties read it; empty when it does not parse.
std::optional<std::int32_t> ParseInt32(std::string_view text);
// "True"/"False" in any letter case, blanks around; empty when it does not parse.
std::optional<bool> ParseBool(std::string_view text);

// The common part of TileObj and SceneObj.
class TileData : public Engine::Behaviour {
 public:
  std::string TileType;

  std::optional<std::string> GetPropertyAsString(std::string_view key) const;
  void SetPropertyAsString(std::string_view key, std::optional<std::string> v);
  void SetProperty(std::string_view key, std::optional<std::string> v) { SetPropertyAsString(key, std::move(v)); }
  std::int32_t GetPropertyAsInt(std::string_view key) const;
  void SetPropertyAsInt(std::string_view key, std::int32_t v);
  bool GetPropertyAsBool(std::string_view key) const;
  void SetPropertyAsBool(std::string_view key, bool v);

  template <class T>
  T* GetObj(std::string_view key) const {
    Engine::GameObject* go = FindObj(key);
    return go ? go->GetComponent<T>() : nullptr;
  }
  Engine::Transform* GetObjAsTransform(std::string_view key) const;
  // Rich text under a canvas (on a rect transform), and in world space (on a plain transform).
  Engine::RichText* GetObjAsGuiRichText(std::string_view key) const;
  Engine::RichText* GetObjAsRichText(std::string_view key) const;
  Engine::Image* GetObjAsImage(std::string_view key) const { return GetObj<Engine::Image>(key); }
  Engine::Button* GetObjAsButton(std::string_view key) const { return GetObj<Engine::Button>(key); }

  const std::vector<TileProperty>& Props() const { return props_; }
  const std::vector<TileGo>& Objs() const { return objs_; }
  // The saved lists as the editor and level loading fill them.
  void SetSavedData(std::vector<TileProperty> props, std::vector<TileGo> objs) {
    props_ = std::move(props);
    objs_ = std::move(objs);
  }

 protected:
  TileData() { RegisterLevelDataTypes(); }
  TileData(const TileData&) = default;
  // A copy's references into the copied tree point at the copy.
  void RemapReferences(const Engine::CloneMap& map) override;

  std::vector<TileProperty> props_;
  std::vector<TileGo> objs_;

 private:
  friend void RegisterLevelDataTypes();
  const TileProperty* FirstWithValue(std::string_view key) const;
  TileProperty* First(std::string_view key);
  // The scene object of the key's first reference; null when the key has none.
  Engine::GameObject* FindObj(std::string_view key) const;
};

// World-space rich text: a RichText on an object without a rect transform.
bool IsWorldSpace(const Engine::RichText& text);

}  // namespace Tarsk::Tilemap3D
