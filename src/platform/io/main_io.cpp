#include "platform/io/main_io.h"

#include <boost/asio/io_context.hpp>
#include <chrono>

#include "engine/frame_loop.h"

namespace Platform {

namespace {

boost::asio::io_context& Make() {
  // Concurrency hint 1: only the main thread runs it.
  static boost::asio::io_context* const context = new boost::asio::io_context(1);
  static const std::uint64_t poller = Engine::FrameLoop::AddIoPoller([] { MainIo::Poll(); });
  (void)poller;
  return *context;
}

// A context that ran out of work stops; it must be restarted before it runs again.
boost::asio::io_context& Ready() {
  boost::asio::io_context& context = Make();
  if (context.stopped()) context.restart();
  return context;
}

}  // namespace

boost::asio::io_context& MainIo::Context() { return Make(); }

std::size_t MainIo::Poll() { return Ready().poll(); }

std::size_t MainIo::Wait(int timeout_ms) {
  boost::asio::io_context& context = Ready();
  std::size_t n = context.run_one_for(std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms));
  if (context.stopped()) context.restart();
  return n + context.poll();
}

}  // namespace Platform
