#pragma once
// A list of listeners for a widget event (a click, a value change). Invoke walks a snapshot, so
// listeners may add or remove listeners while they run. A copy starts without listeners: runtime
// subscriptions belong to the object they were made on.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace Engine {

template <class... Args>
class UiEvent {
 public:
  using Listener = std::function<void(Args...)>;
  UiEvent() = default;
  UiEvent(const UiEvent&) {}
  UiEvent& operator=(const UiEvent&) = delete;

  std::uint64_t AddListener(Listener fn) {
    std::uint64_t id = next_++;
    listeners_.emplace_back(id, std::move(fn));
    return id;
  }
  void RemoveListener(std::uint64_t id) {
    std::erase_if(listeners_, [&](auto& p) { return p.first == id; });
  }
  void RemoveAllListeners() { listeners_.clear(); }
  std::size_t ListenerCount() const { return listeners_.size(); }
  // Calls every listener in the order added; one removed meanwhile is not called.
  void Invoke(Args... args) {
    auto snapshot = listeners_;
    for (auto& [id, fn] : snapshot) {
      bool present = false;
      for (auto& p : listeners_) present = present || p.first == id;
      if (present && fn) fn(args...);
    }
  }

 private:
  std::vector<std::pair<std::uint64_t, Listener>> listeners_;
  std::uint64_t next_ = 1;
};

}  // namespace Engine
