#pragma once
// The one gate of every GUI event on its way to the logic: the entry wrapper must exist, the
// wanted binding must be set and the logic must be created; otherwise the event is dropped
// without a log line. The wrapper is held for the length of the call, so the logic may replace it
// from inside its handler.
#include <memory>

#include "shell/main/assembles_wrapper.h"
#include "shell/main/client.h"

namespace Tarsk::GuiForward {

// The wrapper when the binding `member` of it is set and the logic is created, else null.
template <class F>
std::shared_ptr<AssemblesWrapper> Reaching(F AssemblesWrapper::*member) {
  std::shared_ptr<AssemblesWrapper> w = Client::AssemblesWrapper();
  if (!w || !((*w).*member) || !w->Created) return nullptr;
  return w;
}

}  // namespace Tarsk::GuiForward
