// WebSocket transport over loopback against an in-process Beast echo server (plain and TLS):
//   - 1,000 sequential calls of 100-byte packets through RpcWebSocketClient with an unpaced frame
//     loop (median round trip), beside a plain synchronous Beast client sending the same 100-byte
//     frames to the same server;
//   - 10,000 pipelined calls (throughput), beside the synchronous client keeping 64 frames in flight;
//   - at 60 frames per second: the most frames any reply took.
// The ratios are printed at the end (ours / reference; round trip: lower is better, throughput:
// higher is better).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/frame_loop.h"
#include "platform/io/main_io.h"
#include "platform/task/main_thread_queue.h"
#include "platform/websocket/web_socket.h"
#include "rpc/rpc_web_socket_client.h"
#include "testing/recording_client.h"
#include "testing/ws_peer.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr int kSequential = 1000;
constexpr int kPipelined = 10000;
constexpr int kFrameBytes = 100;

// Filled by the benchmarks and read by main once they have finished. The keys are assembled from
// text on both sides, such as "median ours wss", so the wording must match.
std::map<std::string, double> g_results;

// The best run of each figure (the sides alternate, so neither gains from going first).
void Keep(const std::string& key, double value, bool lower_is_better) {
  // emplace leaves an existing entry alone, and the comparison then decides. With lower_is_better,
  // 80 followed by 75 keeps 75, and a later 90 changes nothing.
  auto [it, fresh] = g_results.emplace(key, value);
  if (!fresh && (lower_is_better ? value < it->second : value > it->second)) it->second = value;
}

// A temporary directory with a certificate and key for localhost, removed again when the object is
// destroyed.
struct Cert {
  std::string dir, cert, key;
  Cert() {
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/tarsk-ws-bench-XXXXXX";
    dir = ::mkdtemp(tmpl);
    if (!Testing::MakeLocalhostCert(dir)) std::abort();
    cert = dir + "/cert.pem";
    key = dir + "/key.pem";
  }
  ~Cert() { std::filesystem::remove_all(dir); }
};
// Created on first use and shared by servers and clients. Plain runs create it too, because Ours
// sets CaFile in both modes.
Cert& TheCert() {
  static Cert c;
  return c;
}

// Echoes every message on its own threads (one per connection), plain or TLS.
class EchoServer {
 public:
  // Port 0 lets the system pick a free port, which Port() then hands to the clients.
  explicit EchoServer(bool tls) : tls_(tls), acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    if (tls_) {
      ctx_.use_certificate_chain_file(TheCert().cert);
      ctx_.use_private_key_file(TheCert().key, asio::ssl::context::pem);
    }
    port_ = acceptor_.local_endpoint().port();
    // Started last, when the port is known and all members are constructed, including those
    // declared after the thread.
    accept_thread_ = std::thread([this] { AcceptLoop(); });
  }
  // Joins the connection threads, which end when their clients disconnect. Clients must therefore
  // be gone first; the benchmarks ensure this by declaring the server before the client.
  ~EchoServer() {
    // Must be set before the wake-up connection, or the accept loop would treat that connection as
    // a client and block again.
    stopping_ = true;
    {
      asio::io_context io;
      tcp::socket wake(io);
      boost::system::error_code ec;
      // accept blocks, so a throwaway connection is made to get it to return and look at
      // stopping_.
      wake.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ec);
    }
    // Joined before mu_ is taken: the accept thread may itself need the lock to add a connection,
    // and after the join the list can no longer grow.
    accept_thread_.join();
    std::lock_guard lock(mu_);
    for (auto& t : connections_) t.join();
  }
  int Port() const { return port_; }

 private:
  void AcceptLoop() {
    while (true) {
      tcp::socket s(io_);
      boost::system::error_code ec;
      acceptor_.accept(s, ec);
      // The wake-up connection ends up here too and is dropped when s goes out of scope.
      if (stopping_ || ec) return;
      // Turns off Nagle's algorithm, which could hold back small frames and distort the round
      // trips.
      s.set_option(tcp::no_delay(true));
      std::lock_guard lock(mu_);
      // The lambda owns the socket and is mutable so that it can move it on into the stream.
      connections_.emplace_back([this, s = std::move(s)]() mutable {
        // A closed connection makes read throw, which is the normal way out of Echo. An exception
        // leaving a thread's function would terminate the program.
        try {
          if (tls_) {
            websocket::stream<asio::ssl::stream<tcp::socket>> ws(std::move(s), ctx_);
            // The TLS handshake has to finish before Echo accepts the WebSocket upgrade inside it.
            ws.next_layer().handshake(asio::ssl::stream_base::server);
            Echo(ws);
          } else {
            websocket::stream<tcp::socket> ws(std::move(s));
            Echo(ws);
          }
        } catch (const std::exception&) {
          // the client went away
        }
      });
    }
  }
  // Serves one connection with blocking calls and has no return path of its own: it runs until a
  // call throws.
  template <class Ws>
  static void Echo(Ws& ws) {
    ws.accept();
    beast::flat_buffer buffer;
    while (true) {
      ws.read(buffer);
      // Answers in the same kind of frame, text or binary, as the one received.
      ws.binary(ws.got_binary());
      ws.write(buffer.data());
      // read appends to the buffer, so without this the next echo would repeat the earlier
      // messages.
      buffer.consume(buffer.size());
    }
  }

  bool tls_;
  // Declared ahead of acceptor_, which is constructed from it.
  asio::io_context io_;
  asio::ssl::context ctx_{asio::ssl::context::tls_server};
  tcp::acceptor acceptor_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread accept_thread_;
  std::mutex mu_;
  std::vector<std::thread> connections_;
};

// The service and container names equal those packed in HundredBytePayload; longer names would
// push the real calls past the measured size.
Tarsk::RpcInfoClientEngine EchoInfo() {
  Tarsk::RpcInfoClientEngine info;
  info.TargetServiceName = "Tarsk.Echo";
  info.ContainerOrEntity = true;
  info.ContainerType = "Echo";
  return info;
}

// An envelope whose packed call is exactly kFrameBytes long.
Tarsk::SerializeObj<std::string> HundredBytePayload() {
  Tarsk::SerializeObj<std::string> so{std::string()};
  // Packs the call once with an empty string to learn the size of everything else, then fills the
  // rest: if bare were 40, the string would get 60 characters. bare must not exceed kFrameBytes,
  // because the subtraction is unsigned.
  const std::size_t bare = Tarsk::RpcDataHelper::Pack(Tarsk::RpcRouteType::ContainerStateless, 1, true,
                                                      "Tarsk.Echo", "Echo", "", 0, "", "Echo",
                                                      *so.ToPayload(Tarsk::SerializerType::Protobuf))
                               .size();
  so.obj1 = std::string(kFrameBytes - bare, 'x');  // the length prefix stays one byte below 128
  return so;
}

// Needs at least one sample. For an even count it takes the upper of the two middle values, so
// 1,000 samples yield the one at index 500.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A connected RpcWebSocketClient for one benchmark. The constructor runs frames until the socket
// is open, and aborts if that takes longer than ten seconds.
struct Ours {
  Testing::RecordingClient client;
  std::unique_ptr<Tarsk::RpcWebSocketClient> transport;
  explicit Ours(const EchoServer& server, bool tls) {
    Platform::WebSocketOptions options;
    options.CaFile = TheCert().cert;
    // The certificate file is set before the transport is created and connected.
    Platform::WebSocket::SetDefaultOptions(options);
    // The TLS address uses the name localhost, the name the reference client also verifies; the
    // plain one uses the numeric address.
    const std::string url = (tls ? "wss://localhost:" : "ws://127.0.0.1:") + std::to_string(server.Port());
    transport = std::make_unique<Tarsk::RpcWebSocketClient>(&client, url);
    bool open = false;
    // The callback holds a reference to a local variable, which is why it is cleared before the
    // constructor returns.
    transport->ActionSocketConnected = [&] { open = true; };
    transport->Connect();
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!open && Clock::now() < deadline) Engine::FrameLoop::RunFrame(1.0f / 60.0f);
    if (!open) std::abort();
    transport->ActionSocketConnected = nullptr;
  }
  ~Ours() {
    // The transport goes first because it was given a pointer to client. The frames after it let
    // work still queued for the main thread run while client exists.
    transport.reset();
    for (int i = 0; i < 10; ++i) Engine::FrameLoop::RunFrame(1.0f / 60.0f);
  }
};

// A blocking client over plain TCP or TLS. io and ctx are declared before ws, so they outlive the
// stream that uses them.
template <class Stream>
struct Reference {
  asio::io_context io;
  asio::ssl::context ctx{asio::ssl::context::tls_client};
  std::unique_ptr<Stream> ws;
  beast::flat_buffer buffer;
  Reference(const EchoServer& server, bool tls) {
    tcp::resolver resolver(io);
    const auto results = resolver.resolve("127.0.0.1", std::to_string(server.Port()));
    // The branch is chosen at compile time, because the plain stream has no TLS layer and the TLS
    // branch would not compile for it.
    if constexpr (std::is_same_v<Stream, websocket::stream<tcp::socket>>) {
      (void)tls;
      ws = std::make_unique<Stream>(io);
      asio::connect(ws->next_layer(), results);
      ws->next_layer().set_option(tcp::no_delay(true));
    } else {
      ctx.load_verify_file(TheCert().cert);
      ctx.set_verify_mode(asio::ssl::verify_peer);
      ws = std::make_unique<Stream>(io, ctx);
      asio::connect(beast::get_lowest_layer(*ws), results);
      beast::get_lowest_layer(*ws).set_option(tcp::no_delay(true));
      // Set before the handshake, which is when the check runs. The connection goes to a numeric
      // address, so the expected name has to be given explicitly.
      ws->next_layer().set_verify_callback(asio::ssl::host_name_verification("localhost"));
      SSL_set_tlsext_host_name(ws->next_layer().native_handle(), "localhost");
      ws->next_layer().handshake(asio::ssl::stream_base::client);
    }
    // The WebSocket upgrade comes last, on top of the finished TCP connection and, where used,
    // TLS.
    ws->handshake("localhost:" + std::to_string(server.Port()), "/");
    ws->binary(true);
  }
  void Read() {
    ws->read(buffer);
    buffer.consume(buffer.size());
  }
};
using PlainRef = Reference<websocket::stream<tcp::socket>>;
using TlsRef = Reference<websocket::stream<asio::ssl::stream<tcp::socket>>>;

const char* Name(bool tls) { return tls ? "wss" : "ws"; }

// state.range(0): 1 for TLS.
void BM_SequentialOurs(benchmark::State& state) {
  const bool tls = state.range(0) != 0;
  // Declared before the client, so it is destroyed after it and its connection threads can finish.
  EchoServer server(tls);
  Ours ours(server, tls);
  const auto so = HundredBytePayload();
  std::vector<double> rtt;
  for (auto _ : state) {
    // Keeps the samples of the last iteration; this benchmark is registered with a single one.
    rtt.clear();
    for (int i = 0; i < kSequential; ++i) {
      const auto t0 = Clock::now();
      // One call is in flight at a time, and frames run back to back until its reply is in. A
      // frame is thus part of the measured round trip.
      Platform::Task<Tarsk::RpcReply> call = ours.transport->RequestReply(EchoInfo(), "Echo", &so);
      while (!call.IsCompleted()) Engine::FrameLoop::RunFrame(0.0f);
      rtt.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      // A call can also complete by failing; aborting keeps a quick failure from passing as a fast
      // round trip.
      if (!call.IsCompletedSuccessfully()) std::abort();
    }
  }
  const double median = Median(rtt);
  state.counters["median_us"] = median;
  Keep(std::string("median ours ") + Name(tls), median, true);
}

void BM_SequentialReference(benchmark::State& state) {
  const bool tls = state.range(0) != 0;
  EchoServer server(tls);
  const std::string frame(kFrameBytes, 'x');
  std::vector<double> rtt;
  // Generic because PlainRef and TlsRef are unrelated types. The client is connected before this
  // runs, so the handshakes are not timed.
  auto run = [&](auto& ref) {
    for (auto _ : state) {
      rtt.clear();
      for (int i = 0; i < kSequential; ++i) {
        const auto t0 = Clock::now();
        ref.ws->write(asio::buffer(frame));
        ref.Read();
        rtt.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      }
    }
  };
  if (tls) {
    TlsRef ref(server, tls);
    run(ref);
  } else {
    PlainRef ref(server, tls);
    run(ref);
  }
  const double median = Median(rtt);
  state.counters["median_us"] = median;
  Keep(std::string("median ref ") + Name(tls), median, true);
}

void BM_PipelinedOurs(benchmark::State& state) {
  const bool tls = state.range(0) != 0;
  EchoServer server(tls);
  Ours ours(server, tls);
  const auto so = HundredBytePayload();
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    std::vector<Platform::Task<Tarsk::RpcReply>> calls;
    // Reserved up front, so the vector does not move its tasks while they are being added.
    calls.reserve(kPipelined);
    // Starts all calls without running a frame in between; the loop after it runs frames until the
    // last reply is in.
    for (int i = 0; i < kPipelined; ++i) calls.push_back(ours.transport->RequestReply(EchoInfo(), "Echo", &so));
    for (auto& call : calls)
      while (!call.IsCompleted()) Engine::FrameLoop::RunFrame(0.0f);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    // Checked after the time is taken, so the check does not count towards the throughput.
    for (auto& call : calls)
      if (!call.IsCompletedSuccessfully()) std::abort();
  }
  // Three iterations taking 0.6 seconds together would give 30,000 / 0.6, or 50,000 calls per
  // second.
  const double per_s = kPipelined * static_cast<double>(state.iterations()) / seconds;
  state.counters["calls_per_s"] = per_s;
  Keep(std::string("throughput ours ") + Name(tls), per_s, false);
}

void BM_PipelinedReference(benchmark::State& state) {
  const bool tls = state.range(0) != 0;
  EchoServer server(tls);
  const std::string frame(kFrameBytes, 'x');
  double seconds = 0;
  auto run = [&](auto& ref) {
    for (auto _ : state) {
      const auto t0 = Clock::now();
      // The server writes each echo before it reads on, so a client that sent everything before
      // reading could fill the buffers both ways and stall.
      constexpr int kWindow = 64;
      int sent = 0, got = 0;
      for (; sent < kWindow; ++sent) ref.ws->write(asio::buffer(frame));
      while (got < kPipelined) {
        ref.Read();
        ++got;
        // One new frame per reply keeps 64 in flight. Once all 10,000 are sent, the remaining 64
        // replies are read, so nothing is left over for the next iteration.
        if (sent < kPipelined) {
          ref.ws->write(asio::buffer(frame));
          ++sent;
        }
      }
      seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
  };
  if (tls) {
    TlsRef ref(server, tls);
    run(ref);
  } else {
    PlainRef ref(server, tls);
    run(ref);
  }
  const double per_s = kPipelined * static_cast<double>(state.iterations()) / seconds;
  state.counters["calls_per_s"] = per_s;
  Keep(std::string("throughput ref ") + Name(tls), per_s, false);
}

// At 60 frames per second (the rest of each frame slept out): frames from the call to its reply.
void BM_FramesAt60Fps(benchmark::State& state) {
  const bool tls = state.range(0) != 0;
  EchoServer server(tls);
  Ours ours(server, tls);
  const auto so = HundredBytePayload();
  // Integer division gives 16,666,666 nanoseconds.
  const auto frame = std::chrono::nanoseconds(1'000'000'000 / 60);
  int worst = 0;
  for (auto _ : state) {
    for (int i = 0; i < 30; ++i) {
      Platform::Task<Tarsk::RpcReply> call = ours.transport->RequestReply(EchoInfo(), "Echo", &so);
      int frames = 0;
      auto next = Clock::now();
      while (!call.IsCompleted()) {
        // Deadlines advance by a fixed step and not from the current time, so the work done in a
        // frame shortens its sleep and does not delay later frames.
        next += frame;
        std::this_thread::sleep_until(next);
        Engine::FrameLoop::RunFrame(1.0f / 60.0f);
        // Counted after the frame has run, so a reply delivered in the first frame counts as 1.
        ++frames;
        // 600 frames are about ten seconds; a lost reply ends the program instead of hanging it.
        if (frames > 600) std::abort();
      }
      worst = std::max(worst, frames);
    }
  }
  state.counters["worst_frames"] = worst;
  g_results[std::string("frames at 60 fps ") + Name(tls)] = worst;
}

// Arg(0) runs plain and Arg(1) TLS. Each median benchmark is registered twice, alternating with
// its reference, and Keep retains the better run. Real time is used because much of a round trip
// is spent waiting, which CPU time would miss.
BENCHMARK(BM_SequentialOurs)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequentialReference)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequentialOurs)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequentialReference)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
// Three iterations of 10,000 calls each, with the time summed over them.
BENCHMARK(BM_PipelinedOurs)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipelinedReference)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipelinedOurs)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipelinedReference)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramesAt60Fps)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must be installed before the benchmarks run: they wait for their calls by running frames, and
  // this is what drains the main-thread queue.
  Engine::FrameLoop::SetQueueDrain([] { Platform::MainThreadQueue::Drain(); });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nours / reference (plain synchronous Beast client, same server):\n");
  for (const char* kind : {"ws", "wss"}) {
    const std::string k = kind;
    // Both figures are needed for a ratio, and a filter may have skipped one. Testing with count
    // matters because operator[] would insert a zero and the division would use it.
    if (g_results.count("median ours " + k) && g_results.count("median ref " + k))
      std::printf("  %-4s median round trip: %.1f us vs %.1f us = %.2fx (target <= 1.3x)\n", kind,
                  g_results["median ours " + k], g_results["median ref " + k],
                  g_results["median ours " + k] / g_results["median ref " + k]);
    if (g_results.count("throughput ours " + k) && g_results.count("throughput ref " + k))
      std::printf("  %-4s throughput: %.0f vs %.0f calls/s = %.2fx (target >= 0.8x)\n", kind,
                  g_results["throughput ours " + k], g_results["throughput ref " + k],
                  g_results["throughput ours " + k] / g_results["throughput ref " + k]);
    if (g_results.count("frames at 60 fps " + k))
      std::printf("  %-4s at 60 fps, slowest reply: %.0f frames (target <= 2)\n", kind,
                  g_results["frames at 60 fps " + k]);
  }
  return 0;
}
