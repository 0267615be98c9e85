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
  if (stepping_ && (entries_.size() == entries_.capacity() || !added_.empty())) {
    // Growing the list would move the observer being called: wait for the end of the step.
    added_.push_back(Entry{id, false, std::move(observer)});
  } else {
    // Within capacity nothing moves, and the step does not reach past its starting size.
    entries_.push_back(Entry{id, false, std::move(observer)});
    ++live_;
  }
  return id;
}

bool Clock::RemoveUpdateObserver(Handle handle) {
  // An observer removing itself is the one being called: no search.
  auto it = stepping_ && current_ < entries_.size() && entries_[current_].id == handle
                ? entries_.begin() + static_cast<std::ptrdiff_t>(current_)
                : Find(entries_, handle);
  if (it != entries_.end()) {
    if (it->removed) return false;
    it->removed = true;
    --live_;
    if (stepping_) {
      // The observer may be running: destroy it after the step.
      doomed_.push_back(static_cast<std::size_t>(it - entries_.begin()));
    } else {
      it->fn = nullptr;
      Compact();
    }
    return true;
  }
  auto pending = Find(added_, handle);
  if (pending == added_.end()) return false;
  added_.erase(pending);
  return true;
}

std::size_t Clock::ObserverCount() const { return live_ + added_.size(); }

void Clock::Compact() {
  if ((entries_.size() - live_) * 2 <= entries_.size()) return;
  std::erase_if(entries_, [](const Entry& e) { return e.removed; });
}

void Clock::Settle() {
  stepping_ = false;
  for (std::size_t i : doomed_) entries_[i].fn = nullptr;
  doomed_.clear();
  for (Entry& e : added_) entries_.push_back(std::move(e));
  live_ += added_.size();
  added_.clear();
  Compact();
}

void Clock::Update(float dt) {
  if (stepping_) throw std::logic_error("Clock::Update: called from inside a step");
  elapsed_ += static_cast<double>(dt);
  stepping_ = true;
  current_ = 0;
  struct Guard {
    Clock* c;
    ~Guard() { c->Settle(); }
  } guard{this};
  // Additions go to added_, so entries_ neither grows nor moves while an observer runs.
  for (std::size_t n = entries_.size(); current_ < n; ++current_) {
    Entry& e = entries_[current_];
    if (!e.removed) e.fn();
  }
}

}  // namespace Platform::Behavior
