#include "platform/behavior/clock.h"

#include <algorithm>
#include <stdexcept>

namespace Platform::Behavior {

namespace {
template <class V>
auto Find(V& v, Clock::Handle id) {
  auto it = std::lower_bound(v.begin(), v.end(), id, [](const auto& e, Clock::Handle h) { return e.id < h; });
  return it != v.end() && it->id == id ? it : v.end();
}
}  // namespace

Clock::Handle Clock::AddUpdateObserver(std::function<void()> observer) {
  if (!observer) throw std::invalid_argument("Clock::AddUpdateObserver: empty observer");
  Handle id = next_id_++;
  (stepping_ ? added_ : entries_).push_back(Entry{id, false, std::move(observer)});
  return id;
}

bool Clock::RemoveUpdateObserver(Handle handle) {
  auto it = Find(entries_, handle);
  if (it != entries_.end()) {
    if (it->removed) return false;
    if (stepping_) {
      // The observer may be running: destroy it after the step.
      it->removed = true;
      any_removed_ = true;
    } else {
      entries_.erase(it);
    }
    return true;
  }
  auto pending = Find(added_, handle);
  if (pending == added_.end()) return false;
  added_.erase(pending);
  return true;
}

std::size_t Clock::ObserverCount() const {
  std::size_t n = added_.size();
  for (const Entry& e : entries_) n += e.removed ? 0 : 1;
  return n;
}

void Clock::Settle() {
  stepping_ = false;
  if (any_removed_) {
    std::erase_if(entries_, [](const Entry& e) { return e.removed; });
    any_removed_ = false;
  }
  if (!added_.empty()) {
    for (Entry& e : added_) entries_.push_back(std::move(e));
    added_.clear();
  }
}

void Clock::Update(float dt) {
  if (stepping_) throw std::logic_error("Clock::Update: called from inside a step");
  elapsed_ += static_cast<double>(dt);
  stepping_ = true;
  struct Guard {
    Clock* c;
    ~Guard() { c->Settle(); }
  } guard{this};
  // Additions go to added_, so entries_ neither grows nor moves while an observer runs.
  for (std::size_t i = 0, n = entries_.size(); i < n; ++i) {
    Entry& e = entries_[i];
    if (!e.removed) e.fn();
  }
}

}  // namespace Platform::Behavior
