#pragma once
// The one gate of every GUI event on its way to the logic: the entry wrapper must exist, the
// wanted binding must be set and the logic must be created; otherwise the event is dropped
// without a log line. The wrapper is kept alive for the life of the gate (a Client::LogicCall,
// no reference count), so the logic may replace or drop it from inside its handler.
#include <functional>
#include <utility>

#include "shell/main/assembles_wrapper.h"
#include "shell/main/client.h"

namespace Tarsk::GuiForward {

// Open when the binding `member` of the current wrapper is set and the logic is created; calling
// it calls that binding. Lives on the stack of one event.
template <class F>
class Reaching {
 public:
  explicit Reaching(std::function<F> AssemblesWrapper::*member) noexcept {
    if (AssemblesWrapper* w = call_.Wrapper(); w && (w->*member) && w->Created) binding_ = &(w->*member);
  }
  Reaching(const Reaching&) = delete;
  Reaching& operator=(const Reaching&) = delete;

  explicit operator bool() const noexcept { return binding_ != nullptr; }
  template <class... A>
  void operator()(A&&... args) const {
    (*binding_)(std::forward<A>(args)...);
  }

 private:
  Client::LogicCall call_;
  const std::function<F>* binding_ = nullptr;
};

}  // namespace Tarsk::GuiForward
