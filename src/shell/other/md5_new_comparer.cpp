/*
 * Computes MD5 without a crypto library, in two steps: To16Array lays the message out as padded
 * little-endian 32-bit words, and calculate folds those words block by block into the digest text.
 * Text, byte and file inputs differ only in how their words are filled; all take their padding
 * from Padded. GetFileMD5 adds one error type around the file path, and IsSameFile builds on it,
 * so an unreadable file throws and does not compare as different.
 */
#include "shell/other/md5_new_comparer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "shell/other/md5_comparer.h"

namespace Tarsk {
namespace {

// Sizes the padded message for L bytes and writes the trailer (0x80 marker and bit length).
std::vector<std::uint32_t> Padded(std::uint64_t length) {
  // The 8 added bytes reserve room for the bit length. 55 bytes give 63 / 4 = 15, so n = 0 and one
  // block is enough; 56 bytes give 16, so n = 16 and the trailer moves to a second block.
  const std::uint64_t n = ((length + 8) / 4) / 16 * 16;
  std::vector<std::uint32_t> words(n + 16, 0);
  // The marker goes right after the last message byte: for 3 bytes it is the top byte of word 0.
  words[length / 4] |= 0x80u << (8 * (length % 4));
  words[n + 14] = static_cast<std::uint32_t>(length * 8);
  // The index equals n + 15, the last word. Shifting by 29 gives the high half of length * 8
  // without computing the product.
  words[((length + 8) / 4) | 15] = static_cast<std::uint32_t>(length >> 29);
  return words;
}

// Words are ORed because the marker may already share the last one. The cast through uint8_t stops
// a negative char from sign-extending over its neighbours.
template <class Bytes>
std::vector<std::uint32_t> FromBytes(const Bytes& bytes) {
  auto words = Padded(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i)
    words[i / 4] |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << (8 * (i % 4));
  return words;
}

// Needs c from 1 to 31, since a shift by 32 is undefined; kShift stays within 4 to 23.
std::uint32_t Rotl(std::uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

}  // namespace

std::vector<std::uint32_t> MD5NewComparer::To16Array(std::string_view data) { return FromBytes(data); }

std::vector<std::uint32_t> MD5NewComparer::To16Array(const std::vector<std::uint8_t>& bytes) { return FromBytes(bytes); }

std::vector<std::uint32_t> MD5NewComparer::To16Array(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::error_code ec;
  if (!in || std::filesystem::is_directory(file, ec)) throw std::runtime_error("cannot open file " + file.string());
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  if (end < 0) throw std::runtime_error("cannot read file " + file.string());
  // The message length is an unsigned 32-bit count; larger files would wrap.
  if (static_cast<std::uint64_t>(end) > 0xFFFFFFFFull) throw std::runtime_error("file too large: " + file.string());
  const std::uint64_t length = static_cast<std::uint64_t>(end);
  auto words = Padded(length);
  // At least one byte, so an empty file still has a buffer although the loop below never runs.
  std::vector<char> buf(std::min<std::uint64_t>(ReadBufferBytes, std::max<std::uint64_t>(length, 1)));
  std::uint64_t filled_to = 0;  // bytes of the file read so far
  std::uint64_t chunk_start = 0;
  for (std::uint64_t i = 0; i < length; ++i) {
    if (i == filled_to) {
      chunk_start = i;
      // The size query left the position at the end, so each refill clears the state and seeks to
      // its own offset.
      in.clear();
      in.seekg(static_cast<std::streamoff>(i));
      const std::uint64_t want = std::min<std::uint64_t>(buf.size(), length - i);
      in.read(buf.data(), static_cast<std::streamsize>(want));
      // Catches a file that became shorter after its size was taken.
      if (static_cast<std::uint64_t>(in.gcount()) != want) throw std::runtime_error("short read: " + file.string());
      filled_to = i + want;
    }
    words[i / 4] |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(buf[i - chunk_start])) << (8 * (i % 4));
  }
  return words;
}

std::string MD5NewComparer::calculate(const std::vector<std::uint32_t>& x) {
  static const int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
  static const auto kSine = [] {
    std::array<std::uint32_t, 64> k{};
    for (int i = 0; i < 64; ++i) k[i] = static_cast<std::uint32_t>(std::floor(std::fabs(std::sin(i + 1.0)) * 4294967296.0));
    return k;
  }();
  // An empty vector passes this check and yields the starting state as text,
  // "0123456789ABCDEFFEDCBA9876543210". The MD5 of an empty message needs the 16 padded words
  // To16Array makes.
  if (x.size() % 16 != 0) throw std::invalid_argument("MD5 message is not a whole number of blocks");
  std::uint32_t a0 = 0x67452301u, b0 = 0xefcdab89u, c0 = 0x98badcfeu, d0 = 0x10325476u;
  for (std::size_t block = 0; block < x.size(); block += 16) {
    std::uint32_t a = a0, b = b0, c = c0, d = d0;
    for (int i = 0; i < 64; ++i) {
      std::uint32_t f;
      int g;
      if (i < 16) {
        f = (b & c) | (~b & d);
        g = i;
      } else if (i < 32) {
        f = (d & b) | (~d & c);
        g = (5 * i + 1) % 16;
      } else if (i < 48) {
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
      } else {
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
      }
      // c is saved before b overwrites it, and b is updated only after it has moved to c.
      const std::uint32_t next_d = c;
      c = b;
      b = b + Rotl(a + f + kSine[i] + x[block + g], kShift[i]);
      a = d;
      d = next_d;
    }
    a0 += a;
    b0 += b;
    c0 += c;
    d0 += d;
  }
  unsigned char digest[16];
  const std::uint32_t parts[4] = {a0, b0, c0, d0};
  // Each word is written low byte first, so 0x67452301 becomes 01 23 45 67.
  for (int p = 0; p < 4; ++p)
    for (int k = 0; k < 4; ++k) digest[p * 4 + k] = static_cast<unsigned char>(parts[p] >> (8 * k));
  std::string text = UpperHex(digest, 16);
  std::printf("%s\n", text.c_str());
  return text;
}

std::string MD5NewComparer::Encrypt(std::string_view data) { return calculate(To16Array(data)); }
std::string MD5NewComparer::Encrypt(const std::vector<std::uint8_t>& bytes) { return calculate(To16Array(bytes)); }
std::string MD5NewComparer::Encrypt(const std::filesystem::path& file) { return calculate(To16Array(file)); }

std::string MD5NewComparer::GetFileMD5(const std::filesystem::path& local_filepath) {
  try {
    return calculate(To16Array(local_filepath));
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("GetFileNewMD5() fail,error:") + e.what());
  }
}

bool MD5NewComparer::IsSameFile(const std::filesystem::path& local_filepath, std::string_view remote_filemd5) {
  return GetFileMD5(local_filepath) == remote_filemd5;
}

}  // namespace Tarsk
