#pragma once
// CRC-32 of a local file as text, compared with a checksum text from elsewhere.
//
// CRC text: upper-case hexadecimal without leading zeros ("CBF43926", "1ABCD", "0").
// GetFileCRC32 reads the whole file, so it answers "" for an empty or absent path, a missing
// file and a file of 52,428,800 bytes or more. IsSameFile is false whenever that local text is
// "" (a missing file never matches, not even an empty remote text).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tarsk {

class CRCComparer {
 public:
  static constexpr std::uint64_t MaxFileBytes = 0x3200000;

  // The standard table of the reflected polynomial 0xEDB88320, built once per process.
  static const std::uint32_t* Crc32Table();

  static std::string GetFileCRC32(std::string_view file_path);
  static std::string GetFileCRC(std::string_view local_filepath) { return GetFileCRC32(local_filepath); }
  static bool IsSameFile(std::string_view local_filepath, std::string_view remote_filemd5);
  // Most-significant-byte-first use of the reflected table, not inverted: differs from the file CRC.
  static std::uint32_t GetCRC32(const std::vector<std::uint8_t>& bytes);
};

}  // namespace Tarsk
