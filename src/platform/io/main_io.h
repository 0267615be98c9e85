#pragma once
// The main thread's Asio io_context. Every asynchronous Asio/Beast operation of the framework
// (the WebSocket facility) runs on it, and its completions run only inside MainIo::Poll(), which
// the frame loop calls once per frame as an I/O poller (poll(), never run(): a frame never blocks).
// So every completion handler runs on the main thread, between the other pollers and the drain of
// the main-thread queue. Created on first use; it lives until the process ends (never destroyed,
// so handlers still pending at exit are not run against a half-destroyed program).
#include <cstddef>

namespace boost::asio {
class io_context;
}

namespace Platform {

class MainIo {
 public:
  // The context; the first call also adds the frame loop's poller.
  static boost::asio::io_context& Context();
  // Runs every handler that is ready, without blocking; returns how many ran.
  static std::size_t Poll();
  // Blocks up to timeout_ms until one handler is ready and runs it, then the ready ones
  // (tests, benchmarks and tools that wait without a frame).
  static std::size_t Wait(int timeout_ms);
};

}  // namespace Platform
