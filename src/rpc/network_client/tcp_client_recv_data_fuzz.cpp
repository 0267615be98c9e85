// libFuzzer target: TcpClientRecvData against a plain reference parser of the whole stream.
//
// The input is a small program that builds a byte stream (raw bytes, well-formed frames up to and
// past the largest length, chunk-size changes) plus a mask saying which handler calls throw. The
// stream is fed in receives of those chunk sizes, bounded by ReceiveLimit() as the client bounds
// them (the first few thousand receives; the rest in full blocks). Checked: the frames delivered are exactly the reference's frames, in order, each once;
// every view lies inside its buffer; a framing error raises OnError once, logs one error line and
// ends delivery; handler errors come back as one rethrown error plus TakeLaterErrorCount.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "engine/log.h"
#include "rpc/network_client/tcp_client_recv_data.h"

namespace {

using Tarsk::TcpClientRecvData;
using Bytes = std::vector<std::uint8_t>;

// Keep one run fast: past the receive budget the rest goes in full blocks.
constexpr std::size_t kMaxStream = 1u << 20;
constexpr int kReceiveBudget = 4096;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "tcp_client_recv_data_fuzz: %s\n", what);
  std::abort();
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  std::uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint32_t U16() { return U8() | static_cast<std::uint32_t>(U8()) << 8; }
  // Up to n raw bytes of the input.
  std::size_t Take(std::size_t n, Bytes& out) {
    n = std::min(n, size_ - std::min(at_, size_));
    out.insert(out.end(), data_ + at_, data_ + at_ + n);
    at_ += n;
    return n;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

void PutHeader(Bytes& out, std::int32_t len) {
  const auto u = static_cast<std::uint32_t>(len);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

// Bodies are slices of one byte ramp, each frame starting elsewhere (filled once: the fill loop
// would otherwise dominate a run under coverage tracing).
const Bytes& Pattern() {
  static const Bytes ramp = [] {
    Bytes b(TcpClientRecvData::BufLen + 256);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i);
    return b;
  }();
  return ramp;
}

struct ChunkChange {
  std::size_t at;     // stream position from which the size applies
  std::size_t size;
};

struct Plan {
  Bytes stream;
  std::vector<ChunkChange> chunks{{0, 1}};
  std::uint8_t throw_mask = 0;
};

Plan Build(Input& in) {
  Plan p;
  p.throw_mask = in.U8();
  p.chunks[0].size = std::size_t{in.U8()} + 1;
  std::uint32_t frame_no = 0;
  while (!in.Empty() && p.stream.size() < kMaxStream) {
    const std::uint8_t op = in.U8();
    switch (op & 3) {
      case 0:  // raw bytes, whatever they say
        in.Take(std::size_t{in.U8()} + 1, p.stream);
        break;
      case 1: {  // a well-formed header with a generated body
        std::int64_t len = 0;
        switch ((op >> 2) & 3) {
          case 0: len = in.U8(); break;
          case 1: len = in.U16(); break;
          case 2: len = TcpClientRecvData::BufLen - static_cast<std::int64_t>(in.U16()); break;
          case 3: len = TcpClientRecvData::BufLen - 128 + static_cast<std::int64_t>(in.U8()); break;
        }
        PutHeader(p.stream, static_cast<std::int32_t>(len));
        // A body past the limit is cut short: the framer must stop at its header anyway.
        const std::size_t body = static_cast<std::size_t>(std::min<std::int64_t>(len, 1024 + (op >> 4)));
        const std::size_t n = len <= TcpClientRecvData::BufLen ? static_cast<std::size_t>(len) : body;
        ++frame_no;
        const std::size_t from = (frame_no * 31) % 256;
        p.stream.insert(p.stream.end(), Pattern().begin() + from, Pattern().begin() + from + n);
        break;
      }
      case 2: {  // a hostile header
        const std::int32_t values[] = {-1, INT32_MIN, INT32_MAX, TcpClientRecvData::BufLen + 1,
                                       static_cast<std::int32_t>(in.U16() | in.U16() << 16)};
        PutHeader(p.stream, values[(op >> 2) % 5]);
        break;
      }
      case 3: {  // receive size from here on
        std::size_t size = 0;
        switch ((op >> 2) & 3) {
          case 0: size = std::size_t{in.U8()} + 1; break;
          case 1: size = std::size_t{in.U16()} + 1; break;
          case 2: size = TcpClientRecvData::BufTmpLen; break;
          case 3: size = TcpClientRecvData::BufTmpLen - in.U8(); break;
        }
        p.chunks.push_back({p.stream.size(), size});
        break;
      }
    }
  }
  return p;
}

struct Expected {
  std::vector<std::pair<std::size_t, std::size_t>> frames;  // (offset in stream, count)
  bool framing_error = false;
};

// The whole stream parsed at once: the framer must deliver exactly these.
Expected Reference(const Bytes& s) {
  Expected e;
  std::size_t at = 0;
  while (s.size() - at >= 4) {
    const auto raw = static_cast<std::uint32_t>(s[at]) | static_cast<std::uint32_t>(s[at + 1]) << 8 |
                     static_cast<std::uint32_t>(s[at + 2]) << 16 | static_cast<std::uint32_t>(s[at + 3]) << 24;
    const auto len = static_cast<std::int32_t>(raw);
    if (len < 0 || len > TcpClientRecvData::BufLen) {
      e.framing_error = true;
      break;
    }
    if (s.size() - at - 4 < static_cast<std::size_t>(len)) break;
    e.frames.emplace_back(at + 4, static_cast<std::size_t>(len));
    at += 4 + static_cast<std::size_t>(len);
  }
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const Plan plan = Build(in);
  const Expected want = Reference(plan.stream);

  Engine::LogCapture log;
  std::size_t delivered = 0;
  int handler_throws = 0;
  int on_error_calls = 0;
  const TcpClientRecvData* self = nullptr;
  TcpClientRecvData rd([&](std::span<const std::uint8_t> buf, int offset, int count) {
    if (self->Stopped()) Fail("a frame after the framing error");
    if (offset < 0 || count < 0 || static_cast<std::size_t>(offset) + static_cast<std::size_t>(count) > buf.size())
      Fail("a view outside its buffer");
    if (delivered >= want.frames.size()) Fail("more frames than the stream holds");
    const auto [at, n] = want.frames[delivered];
    if (static_cast<std::size_t>(count) != n ||
        (n > 0 && std::memcmp(buf.data() + offset, plan.stream.data() + at, n) != 0))
      Fail("a frame that differs from the declared one");
    const bool do_throw = (plan.throw_mask >> (delivered % 8)) & 1;
    ++delivered;
    if (do_throw) {
      ++handler_throws;
      throw std::runtime_error("handler failed");
    }
  });
  self = &rd;
  rd.OnError = [&] { ++on_error_calls; };

  std::size_t chunk = plan.chunks[0].size;
  std::size_t next_change = 1;
  int receives = 0;
  for (std::size_t at = 0; at < plan.stream.size(); ++receives) {
    if (receives == kReceiveBudget) chunk = TcpClientRecvData::BufTmpLen, next_change = plan.chunks.size();
    while (next_change < plan.chunks.size() && plan.chunks[next_change].at <= at) chunk = plan.chunks[next_change++].size;
    const int limit = rd.ReceiveLimit();
    if (limit <= 0) {
      if (!rd.Stopped()) Fail("no room to receive while the framer runs");
      break;
    }
    const std::size_t n = std::min({chunk, plan.stream.size() - at, static_cast<std::size_t>(limit)});
    std::memcpy(rd.BufTmp().data(), plan.stream.data() + at, n);
    const int throws_before = handler_throws;
    int reported = 0;
    try {
      rd.AppendRecvData(static_cast<int>(n));
    } catch (const std::runtime_error&) {
      reported = 1;
    }
    reported += rd.TakeLaterErrorCount();
    if (reported != handler_throws - throws_before) Fail("handler errors lost or invented");
    if (rd.ReadPos() < 0 || rd.ReadPos() > rd.WritePos() || rd.WritePos() > rd.Capacity())
      Fail("positions out of order");
    at += n;
  }

  if (delivered != want.frames.size()) Fail("frames missing");
  if (rd.Stopped() != want.framing_error) Fail("framing error state differs from the stream");
  if (on_error_calls != (want.framing_error ? 1 : 0)) Fail("OnError count");
  if (log.Count(Engine::LogType::Error) != (want.framing_error ? 1u : 0u)) Fail("error log count");
  return 0;
}
