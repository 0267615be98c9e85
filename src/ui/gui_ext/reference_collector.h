#pragma once
// ReferenceCollector: the keyed object collector of scenes and templates. `data` is the authored
// list; `dict` is rebuilt from it after every load (template read, Instantiate): emptied, then
// each entry added in order unless its key is already there, so the first entry of a key wins.
// Changes to `data` at run time reach `dict` only at the next load.
//
// GetObject(key) gives the object stored under key, or null (also once it is destroyed);
// Get<T>(key) the same object when it is a T, else null.
// ReferenceCollectorDataComparer orders entries by byte-wise (ordinal) comparison of their keys.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe.hpp>

#include "engine/game_object.h"
#include "engine/serialization.h"

namespace Tarsk {

struct ReferenceCollectorData {
  std::string key;
  Engine::Handle<Engine::Object> gameObject;
};
BOOST_DESCRIBE_STRUCT(ReferenceCollectorData, (), (key, gameObject))

struct ReferenceCollectorDataComparer {
  // < 0, 0 or > 0 as a's key sorts before, with or after b's.
  int Compare(const ReferenceCollectorData& a, const ReferenceCollectorData& b) const {
    const int c = a.key.compare(b.key);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  bool operator()(const ReferenceCollectorData& a, const ReferenceCollectorData& b) const { return Compare(a, b) < 0; }
};

class ReferenceCollector : public Engine::Behaviour, public Engine::ISerializationCallbackReceiver {
 public:
  std::vector<ReferenceCollectorData> data;
  std::map<std::string, Engine::Handle<Engine::Object>, std::less<>> dict;

  Engine::Object* GetObject(std::string_view key) const;
  template <class T>
  T* Get(std::string_view key) const {
    return dynamic_cast<T*>(GetObject(key));
  }

  void OnBeforeSerialize() override {}
  void OnAfterDeserialize() override;
};

}  // namespace Tarsk
