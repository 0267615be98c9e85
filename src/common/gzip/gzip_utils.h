#pragma once
// GZipUtils: gzip (RFC 1952) in memory and in files, through zlib, plus an MD5 helper.
//
// Compression writes one gzip member at zlib's default level. Decompression reads every member of a
// multi-member stream (as `gzip -d` does) and throws GZipError on a damaged or truncated stream, on
// bytes after the last member that do not form another member, and when the output would pass the
// optional size limit (0 = no limit). An empty input comes back as it is; an absent or empty text
// compresses to nothing. Streams run through bounded buffers; nothing is read into memory whole
// except by the in-memory operations themselves.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tarsk {

class GZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Streaming gzip writer: Write appends input, Finish ends the member; output goes to `sink`.
class GZipDeflater {
 public:
  using Sink = std::function<void(const std::uint8_t* data, std::size_t size)>;
  explicit GZipDeflater(Sink sink);
  ~GZipDeflater();
  GZipDeflater(const GZipDeflater&) = delete;
  GZipDeflater& operator=(const GZipDeflater&) = delete;
  void Write(const std::uint8_t* data, std::size_t size);
  void Finish();

 private:
  void Run(const std::uint8_t* data, std::size_t size, int flush);
  struct State;
  std::unique_ptr<State> state_;
};

// Streaming gzip reader over one or more members. Feed input with Write; call Finish at the end of
// the input (throws GZipError when the stream stops inside a member).
class GZipInflater {
 public:
  using Sink = GZipDeflater::Sink;
  explicit GZipInflater(Sink sink, std::uint64_t max_output = 0);
  // Appends the output to `out` directly (no copy through a buffer); `out` must outlive this.
  explicit GZipInflater(std::vector<std::uint8_t>& out, std::uint64_t max_output = 0);
  ~GZipInflater();
  GZipInflater(const GZipInflater&) = delete;
  GZipInflater& operator=(const GZipInflater&) = delete;
  void Write(const std::uint8_t* data, std::size_t size);
  void Finish();
  std::uint64_t TotalOut() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

class GZipUtils {
 public:
  using Bytes = std::vector<std::uint8_t>;

  // 32 lower-case hexadecimal digits.
  static std::string MD5(std::span<const std::uint8_t> input);

  // Absent for an absent or empty text.
  static std::optional<Bytes> Compress(const std::optional<std::string>& str);
  static Bytes Compress(std::span<const std::uint8_t> bytes);
  static Bytes Decompress(std::span<const std::uint8_t> bytes, std::uint64_t max_output = 0);
  // The `len` bytes from `index`; std::out_of_range when they are not all inside `bytes`.
  static Bytes Decompress(std::span<const std::uint8_t> bytes, std::int64_t index, std::int64_t len,
                          std::uint64_t max_output = 0);
  static std::string DecompressToString(std::span<const std::uint8_t> bytes, std::uint64_t max_output = 0);
  static std::string DecompressToString(std::span<const std::uint8_t> bytes, std::int64_t index, std::int64_t len,
                                        std::uint64_t max_output = 0);

  // Does nothing for an absent or empty text; otherwise creates or truncates the file.
  static void CompressToFile(const std::optional<std::string>& compressData, const std::string& zipFilePath);
  // The empty text when no file is there.
  static std::string DecompressFromFile(const std::string& zipFilePath, std::uint64_t max_output = 0);

  // Streams a whole file through a gzip reader or writer; the sink receives the output. Throw
  // GZipError (or std::runtime_error for file errors).
  static void InflateFile(std::FILE* in, const GZipInflater::Sink& sink, std::uint64_t max_output = 0);
  static void DeflateFile(std::FILE* in, const GZipDeflater::Sink& sink);
};

}  // namespace Tarsk
