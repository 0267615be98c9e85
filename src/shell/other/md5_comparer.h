#pragma once
// MD5 of a local file through the platform digest (streamed), as 32 upper-case hex digits,
// compared exactly (case-sensitive) with a checksum text from elsewhere. A file that cannot be
// opened fails the call with std::filesystem::filesystem_error.
#include <cstdint>
#include <string>
#include <string_view>

namespace Tarsk {

class MD5Comparer {
 public:
  static std::string GetFileMD5(std::string_view local_filepath);
  // Also the file's length in bytes (0 when it cannot be opened, before the call fails).
  static std::string GetFileMD5New(std::string_view local_filepath, std::int64_t& file_size);
  static bool IsSameFile(std::string_view local_filepath, std::string_view remote_filemd5);
};

// 16 digest bytes as 32 upper-case hex digits.
std::string UpperHex(const unsigned char* digest, std::size_t n);

}  // namespace Tarsk
