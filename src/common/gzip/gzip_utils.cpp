/*
 * Wraps zlib's deflate and inflate as push streams: Write takes input in pieces of any size, and
 * output goes to a sink, or straight into a vector, as it appears. Finish must follow the last
 * Write, since it emits the end of a compressed member and, when reading, detects a stream cut
 * short. The in-memory and file functions build on these two classes and add empty-input
 * shortcuts, range checks and error handling.
 */
#include "common/gzip/gzip_utils.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string_view>

#include "platform/assets/package_manifest.h"

namespace Tarsk {
namespace {

constexpr std::size_t kChunk = 256 * 1024;
// zlib counts input in 32-bit units: larger inputs are fed in slices.
constexpr std::size_t kMaxSlice = std::size_t{1} << 30;

// Drops fclose's result, so code that writes a file closes it by hand to see late errors.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Reads errno, so call it directly after the failing operation.
[[noreturn]] void FileFail(const std::string& what, const std::string& path) {
  throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

}  // namespace

// zlib's internal state points back to its z_stream, so the stream must keep its address; living
// on the heap ensures that. The zeroed fields select zlib's default allocator.
struct GZipDeflater::State {
  z_stream z{};
  Sink sink;
  bool finished = false;
  std::vector<std::uint8_t> buf = std::vector<std::uint8_t>(kChunk);
};

GZipDeflater::GZipDeflater(Sink sink) : state_(std::make_unique<State>()) {
  state_->sink = std::move(sink);
  // 15 + 16: a 32 KiB window with the gzip header and trailer.
  if (deflateInit2(&state_->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw GZipError("gzip: cannot start the compressor");
}

// Does not finish the member: without Finish the sink is left with a stream that has no end.
GZipDeflater::~GZipDeflater() { deflateEnd(&state_->z); }

// Feeds the input in slices of at most 1 GiB and drains the output after each. 2.5 GiB goes in as
// 1, 1 and 0.5. The body also runs once for size 0, which Finish relies on.
void GZipDeflater::Run(const std::uint8_t* data, std::size_t size, int flush) {
  z_stream& z = state_->z;
  do {
    const std::size_t slice = std::min(size, kMaxSlice);
    const bool last = slice == size;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(slice);
    // The flush mode goes with the last slice only, since finishing earlier would end the member
    // before the rest is in.
    const int mode = last ? flush : Z_NO_FLUSH;
    int ret = Z_OK;
    // A full buffer may mean more output is waiting, so the loop repeats until space is left over,
    // and when finishing until zlib reports the end.
    do {
      z.next_out = state_->buf.data();
      z.avail_out = static_cast<uInt>(state_->buf.size());
      ret = deflate(&z, mode);
      // Z_BUF_ERROR is let through: it only says that a call had nothing to do, as after output
      // that filled the buffer exactly.
      if (ret == Z_STREAM_ERROR) throw GZipError("gzip: compressor failed");
      const std::size_t produced = state_->buf.size() - z.avail_out;
      if (produced) state_->sink(state_->buf.data(), produced);
    } while (z.avail_out == 0 || (mode == Z_FINISH && ret != Z_STREAM_END));
    data += slice;
    size -= slice;
  } while (size > 0);
}

void GZipDeflater::Write(const std::uint8_t* data, std::size_t size) {
  if (state_->finished) throw GZipError("gzip: write after finish");
  if (size) Run(data, size, Z_NO_FLUSH);
}

void GZipDeflater::Finish() {
  if (state_->finished) return;
  Run(nullptr, 0, Z_FINISH);
  state_->finished = true;
}

// With direct set, output goes into the caller's vector and buf stays empty; otherwise it passes
// through buf to sink. total counts the output of all members, and max_output applies to that sum.
struct GZipInflater::State {
  z_stream z{};
  Sink sink;
  std::uint64_t max_output = 0;
  std::uint64_t total = 0;
  std::uint64_t members = 0;  // members read to their end
  bool open = false;          // inside a member
  std::vector<std::uint8_t>* direct = nullptr;
  std::vector<std::uint8_t> buf;
};

GZipInflater::GZipInflater(Sink sink, std::uint64_t max_output) : state_(std::make_unique<State>()) {
  state_->sink = std::move(sink);
  state_->max_output = max_output;
  state_->buf.resize(kChunk);
  // Adding 16 accepts the gzip format only and has zlib check each member's CRC and length.
  if (inflateInit2(&state_->z, 15 + 16) != Z_OK) throw GZipError("gzip: cannot start the decompressor");
}

GZipInflater::GZipInflater(std::vector<std::uint8_t>& out, std::uint64_t max_output)
    : state_(std::make_unique<State>()) {
  state_->direct = &out;
  state_->max_output = max_output;
  if (inflateInit2(&state_->z, 15 + 16) != Z_OK) throw GZipError("gzip: cannot start the decompressor");
}

GZipInflater::~GZipInflater() { inflateEnd(&state_->z); }

std::uint64_t GZipInflater::TotalOut() const { return state_->total; }

// Each round makes room, inflates once, accounts for the output and decides whether to go on. The
// state lasts between calls, so a member may be split anywhere.
void GZipInflater::Write(const std::uint8_t* data, std::size_t size) {
  State& st = *state_;
  z_stream& z = st.z;
  while (size > 0) {
    const std::size_t slice = std::min(size, kMaxSlice);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(slice);
    while (true) {
      // Room for the output: the caller's vector itself, or the chunk buffer.
      std::uint8_t* dst = st.buf.data();
      std::size_t room = st.buf.size();
      std::size_t old = 0;
      if (st.direct) {
        std::vector<std::uint8_t>& v = *st.direct;
        old = v.size();
        // Grows when under 64 KiB is free. With 290,000 of 300,000 bytes used, the new capacity is
        // the larger of 600,000 and 552,144.
        if (v.capacity() - old < kChunk / 4) v.reserve(std::max(v.capacity() * 2, old + kChunk));
        room = std::min(v.capacity() - old, kMaxSlice);
        // With a limit, never hold more than one byte past it.
        if (st.max_output) room = std::min<std::uint64_t>(room, st.max_output - st.total + 1);
        // The limit's extra byte lets the check below notice an overrun. total never exceeds
        // max_output, so room is at least 1. The resize stays within capacity, and the unused tail
        // is cut off after inflate.
        v.resize(old + room);
        dst = v.data() + old;
      }
      z.next_out = dst;
      z.avail_out = static_cast<uInt>(room);
      const uInt in_before = z.avail_in;
      const int ret = inflate(&z, Z_NO_FLUSH);
      const std::size_t produced = room - z.avail_out;
      if (st.direct) st.direct->resize(old + produced);
      if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) {
        // A member has ended and no new one has begun, so the failing bytes are not a gzip header.
        if (st.members > 0 && !st.open) throw GZipError("gzip: trailing garbage after the last member");
        throw GZipError(std::string("gzip: damaged stream (") + (z.msg ? z.msg : "inflate failed") + ")");
      }
      if (produced) {
        if (st.max_output && st.total + produced > st.max_output)
          throw GZipError("gzip: decompressed data passes the limit of " + std::to_string(st.max_output) + " bytes");
        st.total += produced;
        if (!st.direct) st.sink(st.buf.data(), produced);
      }
      if (ret == Z_STREAM_END) {
        ++st.members;
        st.open = false;
        // Keeps the unread input, so the next round starts on the following member.
        inflateReset(&z);
        if (z.avail_in == 0) break;
        continue;
      }
      if (produced || z.avail_in != in_before) st.open = true;
      // Spare output space means nothing is pending. With the buffer full, another round is needed
      // even without input.
      if (z.avail_in == 0 && z.avail_out != 0) break;
      // A call that neither took nor gave a byte would repeat forever.
      if (ret == Z_BUF_ERROR && !produced && z.avail_in == in_before) break;
    }
    data += slice;
    size -= slice;
  }
}

void GZipInflater::Finish() {
  if (state_->open) throw GZipError("gzip: truncated stream");
}

std::string GZipUtils::MD5(std::span<const std::uint8_t> input) {
  return Platform::Md5Hex(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
}

std::optional<GZipUtils::Bytes> GZipUtils::Compress(const std::optional<std::string>& str) {
  if (!str || str->empty()) return std::nullopt;
  return Compress(std::span(reinterpret_cast<const std::uint8_t*>(str->data()), str->size()));
}

GZipUtils::Bytes GZipUtils::Compress(std::span<const std::uint8_t> bytes) {
  // Returns empty rather than a gzip member with no content; Decompress mirrors this.
  if (bytes.empty()) return Bytes(bytes.begin(), bytes.end());
  Bytes out;
  out.reserve(compressBound(static_cast<uLong>(std::min<std::size_t>(bytes.size(), kMaxSlice))) + 32);
  GZipDeflater d([&](const std::uint8_t* p, std::size_t n) { out.insert(out.end(), p, p + n); });
  d.Write(bytes.data(), bytes.size());
  d.Finish();
  return out;
}

GZipUtils::Bytes GZipUtils::Decompress(std::span<const std::uint8_t> bytes, std::uint64_t max_output) {
  if (bytes.empty()) return Bytes(bytes.begin(), bytes.end());
  Bytes out;
  if (bytes.size() >= 18) {
    // The last member's trailer holds its size mod 2^32: a hint, bounded by deflate's best ratio.
    const std::uint8_t* t = bytes.data() + bytes.size() - 4;
    // Little-endian: 50 C3 00 00 gives 80 + 195 * 256 = 50,000. The hint only sizes the
    // reservation, so a wrong one, as with several members, does not change the result.
    std::uint64_t hint = std::uint64_t{t[0]} | std::uint64_t{t[1]} << 8 | std::uint64_t{t[2]} << 16 |
                         std::uint64_t{t[3]} << 24;
    hint = std::min<std::uint64_t>(hint, std::uint64_t{bytes.size()} * 1032);
    if (max_output) hint = std::min(hint, max_output);
    out.reserve(static_cast<std::size_t>(hint));
  }
  GZipInflater in(out, max_output);
  in.Write(bytes.data(), bytes.size());
  in.Finish();
  return out;
}

GZipUtils::Bytes GZipUtils::Decompress(std::span<const std::uint8_t> bytes, std::int64_t index, std::int64_t len,
                                       std::uint64_t max_output) {
  const auto size = static_cast<std::int64_t>(bytes.size());
  // Comparing len with size - index avoids overflow in index + len. For 10 bytes, index 4 allows
  // up to 6; index 10 with length 0 is valid.
  if (index < 0 || len < 0 || index > size || len > size - index)
    throw std::out_of_range("gzip: range " + std::to_string(index) + "+" + std::to_string(len) +
                            " is outside the " + std::to_string(size) + " bytes given");
  return Decompress(bytes.subspan(static_cast<std::size_t>(index), static_cast<std::size_t>(len)), max_output);
}

std::string GZipUtils::DecompressToString(std::span<const std::uint8_t> bytes, std::uint64_t max_output) {
  const Bytes b = Decompress(bytes, max_output);
  return std::string(b.begin(), b.end());
}

std::string GZipUtils::DecompressToString(std::span<const std::uint8_t> bytes, std::int64_t index, std::int64_t len,
                                          std::uint64_t max_output) {
  const Bytes b = Decompress(bytes, index, len, max_output);
  return std::string(b.begin(), b.end());
}

void GZipUtils::CompressToFile(const std::optional<std::string>& compressData, const std::string& zipFilePath) {
  if (!compressData || compressData->empty()) return;
  FilePtr f(std::fopen(zipFilePath.c_str(), "wb"));
  if (!f) FileFail("cannot create", zipFilePath);
  GZipDeflater d([&](const std::uint8_t* p, std::size_t n) {
    if (std::fwrite(p, 1, n, f.get()) != n) FileFail("cannot write", zipFilePath);
  });
  d.Write(reinterpret_cast<const std::uint8_t*>(compressData->data()), compressData->size());
  d.Finish();
  // Buffered data may fail to reach the file only at fclose, so its result counts. release keeps
  // the deleter from closing twice.
  if (std::fclose(f.release()) != 0) FileFail("cannot write", zipFilePath);
}

std::string GZipUtils::DecompressFromFile(const std::string& zipFilePath, std::uint64_t max_output) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(zipFilePath, ec)) return {};
  FilePtr f(std::fopen(zipFilePath.c_str(), "rb"));
  if (!f) FileFail("cannot open", zipFilePath);
  std::string out;
  InflateFile(f.get(), [&](const std::uint8_t* p, std::size_t n) { out.append(reinterpret_cast<const char*>(p), n); },
              max_output);
  return out;
}

void GZipUtils::InflateFile(std::FILE* in, const GZipInflater::Sink& sink, std::uint64_t max_output) {
  GZipInflater inf(sink, max_output);
  std::vector<std::uint8_t> buf(kChunk);
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), in)) inf.Write(buf.data(), n);
  // fread returns 0 for an error as for the end. Unchecked, an error at a member boundary would
  // pass as a complete file. The sink may already hold output when this throws.
  if (std::ferror(in)) throw std::runtime_error("gzip: read error");
  inf.Finish();
}

void GZipUtils::DeflateFile(std::FILE* in, const GZipDeflater::Sink& sink) {
  GZipDeflater def(sink);
  std::vector<std::uint8_t> buf(kChunk);
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), in)) def.Write(buf.data(), n);
  if (std::ferror(in)) throw std::runtime_error("gzip: read error");
  def.Finish();
}

}  // namespace Tarsk
