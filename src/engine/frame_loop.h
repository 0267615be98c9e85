#pragma once
// The frame. Each RunFrame runs, in this order:
//   1. the clock advances (and playing audio with it, in unscaled time);
//   2. the I/O pollers, in the order they were added (curl multi, Asio, sockets);
//   3. the queue drain hook: drains the main-thread task queue. The engine may not include the
//      platform, so whoever runs frames installs it once (the host at start-up, the test fixture):
//        FrameLoop::SetQueueDrain([] { Platform::MainThreadQueue::Drain(); });
//   4. Start of behaviours not yet started, then Update of every active and enabled behaviour in
//      creation order;
//   5. LateUpdate, the same way;
//   6. tweens;
//   7. the immediate-mode GUI: OnGUI of every started behaviour (imgui.h);
//   8. destruction of the objects that Destroy marked during the frame.
// Walks go over snapshots: what a step adds runs from the next frame, what it destroys is skipped.
// An exception escaping a hook is logged at exception level and the frame goes on.
#include <cstdint>
#include <functional>

namespace Engine {

class FrameLoop {
 public:
  using Hook = std::function<void()>;

  static std::uint64_t AddIoPoller(Hook poll);
  // Safe to call from inside a poller; an unknown id is ignored.
  static void RemoveIoPoller(std::uint64_t id);
  // Replaces the queue drain hook (an empty hook turns the step off). The hook is called again
  // after an exception escapes it, so each failing item is logged and the rest still runs.
  static void SetQueueDrain(Hook drain);

  // One frame with the manual clock: unscaled_dt seconds pass (realtime included).
  static void RunFrame(float unscaled_dt);
  // One frame with the real clock: the wall-clock time since the previous real frame passes
  // (at most Time::MaximumDeltaTime).
  static void RunFrame();
  // True while a frame runs; RunFrame inside a frame raises std::logic_error.
  static bool InFrame();

  // The application was paused/resumed or lost/gained focus: every active and enabled behaviour hears it.
  static void BroadcastApplicationPause(bool paused);
  static void BroadcastApplicationFocus(bool focused);
};

}  // namespace Engine
