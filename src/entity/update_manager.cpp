/*
 * Runs the callback table and applies the changes requested meanwhile. Update walks the table by
 * index, then stores the queued additions and erases the queued removals. Outside an update, Add
 * and Remove act at once. Delay builds on the same path with a countdown that removes itself.
 */
#include "entity/update_manager.h"

#include <memory>
#include <stdexcept>

namespace Tarsk {
namespace {

// The countdown behind Delay; the callback bound to it keeps it alive in the table.
class DelayCountdown {
 public:
  DelayCountdown(UpdateManager* owner, Delegate<void()> action, float time)
      : owner_(owner), action_(std::move(action)), remaining_(time) {}

  // With 0.5 and steps of 0.2 the remainder goes 0.3, 0.1, -0.1, so the action runs on the third
  // tick. Removal comes after the action, so an action that throws keeps its entry.
  void Tick(float tm) {
    remaining_ -= tm;
    if (remaining_ > 0) return;
    action_();
    owner_->Remove(UpdateManager::UpdateFunc(this, &DelayCountdown::Tick));
  }

 private:
  UpdateManager* owner_;
  Delegate<void()> action_;
  float remaining_;
};

}  // namespace

void UpdateManager::Update(float tm) {
  if (walking_) throw std::logic_error("UpdateManager::Update called from one of its own callbacks");
  InUpdate = true;
  {
    walking_ = true;
    // Clears walking_ also when a callback throws. Otherwise the next Update would be refused as
    // nested.
    struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{walking_};
    // The table does not change during the walk: Add and Remove are deferred.
    for (std::size_t i = 0; i < map_update_.size(); ++i) {
      if (map_update_[i].second.SignRemove) continue;
      UpdateFunc func = map_update_[i].first;  // a copy: the callback may outlive its entry
      func(tm);
    }
  }
  InUpdate = false;
  std::vector<UpdateFunc> adds = std::move(ListSignAdd);
  ListSignAdd.clear();
  for (const auto& f : adds) Store(f);
  std::vector<UpdateFunc> removes = std::move(remove_order_);
  remove_order_.clear();
  HashSetSignRemove.clear();
  for (const auto& f : removes) Erase(f);
}

void UpdateManager::Add(const UpdateFunc& func) {
  if (!InUpdate)
    Store(func);
  else
    ListSignAdd.push_back(func);
}

void UpdateManager::Remove(const UpdateFunc& func) {
  if (!InUpdate) {
    Erase(func);
    return;
  }
  auto it = index_.find(func.Identity());
  // Flags an entry the walk has yet to reach. A callback still waiting in ListSignAdd has no entry
  // here, and the queued removal handles it.
  if (it != index_.end()) map_update_[it->second].second.SignRemove = true;
  if (HashSetSignRemove.insert(func.Identity()).second) remove_order_.push_back(func);
}

void UpdateManager::Delay(Delegate<void()> action, float time) {
  auto countdown = std::make_shared<DelayCountdown>(this, std::move(action), time);
  Add(UpdateFunc(countdown, &DelayCountdown::Tick));
}

const UpdateManager::UpdateData* UpdateManager::Find(const UpdateFunc& func) const {
  auto it = index_.find(func.Identity());
  return it == index_.end() ? nullptr : &map_update_[it->second].second;
}

void UpdateManager::Store(const UpdateFunc& func) {
  auto it = index_.find(func.Identity());
  if (it != index_.end()) {
    // Overwriting in place keeps the position and clears SignRemove.
    map_update_[it->second] = {func, UpdateData{}};
    return;
  }
  index_.emplace(func.Identity(), map_update_.size());
  map_update_.emplace_back(func, UpdateData{});
}

void UpdateManager::Erase(const UpdateFunc& func) {
  auto it = index_.find(func.Identity());
  if (it == index_.end()) return;
  const std::size_t at = it->second;
  index_.erase(it);
  map_update_.erase(map_update_.begin() + static_cast<std::ptrdiff_t>(at));
  // Entries behind the gap moved down by one. Erasing position 1 of 4 turns positions 2 and 3 into
  // 1 and 2, and the index must follow.
  for (std::size_t i = at; i < map_update_.size(); ++i) index_[map_update_[i].first.Identity()] = i;
}

}  // namespace Tarsk
