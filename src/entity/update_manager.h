#pragma once
// UpdateManager: a table of per-frame callbacks, each called with the elapsed time given to Update.
// Callbacks are Delegates compared by identity: one entry per callback. While Update walks the
// table, Add and Remove are deferred to its end (additions first, then removals, so a callback
// both added and removed during one update ends up removed); a callback removed during the walk
// is not called again in it. Order: registration order (kept after removals too).
// An exception from a callback ends Update at once: InUpdate stays set and the deferred changes
// stay pending until the next Update has walked the table. Update must not be called from one of
// its own callbacks (std::logic_error). Main thread only.
#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "entity/delegate.h"

namespace Tarsk {

class UpdateManager {
 public:
  using UpdateFunc = Delegate<void(float)>;
  struct UpdateData {
    bool SignRemove = false;
  };

  void Update(float tm);
  void Add(const UpdateFunc& func);
  void Remove(const UpdateFunc& func);
  // Runs action once, on the first Update at which the summed tm values reach time (a time of 0 or
  // less: on the first Update after the request). An action that throws runs again next Update.
  void Delay(Delegate<void()> action, float time);

  bool GetInUpdate() const { return InUpdate; }
  std::size_t Count() const { return map_update_.size(); }
  bool Contains(const UpdateFunc& func) const { return index_.count(func.Identity()) != 0; }
  // The entry of func, or null.
  const UpdateData* Find(const UpdateFunc& func) const;
  std::size_t PendingAdds() const { return ListSignAdd.size(); }
  std::size_t PendingRemoves() const { return HashSetSignRemove.size(); }

 private:
  void Store(const UpdateFunc& func);
  void Erase(const UpdateFunc& func);

  // MapUpdate: callbacks in registration order, with an index by identity.
  std::vector<std::pair<UpdateFunc, UpdateData>> map_update_;
  std::unordered_map<DelegateIdentity, std::size_t, DelegateIdentityHash> index_;
  std::unordered_set<DelegateIdentity, DelegateIdentityHash> HashSetSignRemove;
  std::vector<UpdateFunc> remove_order_;  // HashSetSignRemove in request order
  std::vector<UpdateFunc> ListSignAdd;
  bool InUpdate = false;
  bool walking_ = false;
};

}  // namespace Tarsk
