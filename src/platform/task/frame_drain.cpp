// Binds the main-thread queue to the engine's frame: every frame drains it right after the I/O
// pollers. Installed when the library loads, so hosts and tests that run frames get it for free.
#include "engine/frame_loop.h"
#include "platform/task/main_thread_queue.h"

namespace Platform {
namespace {
const bool kDrainBound = [] {
  Engine::FrameLoop::SetQueueDrain([] { MainThreadQueue::Drain(); });
  return true;
}();
}  // namespace
}  // namespace Platform
