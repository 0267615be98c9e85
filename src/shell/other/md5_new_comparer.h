#pragma once
// MD5 computed by our own RFC 1321 code over a padded message of 32-bit words; the text is the
// same 32 upper-case hex digits MD5Comparer gives. Files are read through one 10 MiB buffer and
// must be under 4 GiB. GetFileMD5 and IsSameFile turn any failure into std::runtime_error
// "GetFileNewMD5() fail,error:" + the cause. calculate also prints its text to standard output.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Tarsk {

class MD5NewComparer {
 public:
  static constexpr std::size_t ReadBufferBytes = 0xA00000;

  static std::string GetFileMD5(const std::filesystem::path& local_filepath);
  static bool IsSameFile(const std::filesystem::path& local_filepath, std::string_view remote_filemd5);

  static std::string Encrypt(std::string_view data);  // UTF-8 bytes of the text
  static std::string Encrypt(const char* data) { return Encrypt(std::string_view(data)); }
  static std::string Encrypt(const std::string& data) { return Encrypt(std::string_view(data)); }
  static std::string Encrypt(const std::vector<std::uint8_t>& bytes);
  static std::string Encrypt(const std::filesystem::path& file);

  // The padded message: N + 16 words, N the largest multiple of 16 not above (L + 8) / 4.
  static std::vector<std::uint32_t> To16Array(std::string_view data);
  static std::vector<std::uint32_t> To16Array(const char* data) { return To16Array(std::string_view(data)); }
  static std::vector<std::uint32_t> To16Array(const std::string& data) { return To16Array(std::string_view(data)); }
  static std::vector<std::uint32_t> To16Array(const std::vector<std::uint8_t>& bytes);
  static std::vector<std::uint32_t> To16Array(const std::filesystem::path& file);

  static std::string calculate(const std::vector<std::uint32_t>& x);
};

}  // namespace Tarsk
