/*
 * Streams a file through OpenSSL's MD5 and compares the resulting text with a given one.
 * GetFileMD5New does the reading and hashing, GetFileMD5 drops its length result, and IsSameFile
 * compares the text, so a failed read reaches every caller as an exception and not as false.
 */
#include "shell/other/md5_comparer.h"

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace Tarsk {

std::string UpperHex(const unsigned char* digest, std::size_t n) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    // High nibble first, so a byte 0x0A gives "0A" and each byte keeps its two digits.
    s += kHex[digest[i] >> 4];
    s += kHex[digest[i] & 15];
  }
  return s;
}

std::string MD5Comparer::GetFileMD5New(std::string_view local_filepath, std::int64_t& file_size) {
  file_size = 0;
  const std::filesystem::path path(local_filepath);
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  // On POSIX a directory can open as a stream, hence the separate test.
  if (!in || std::filesystem::is_directory(path, ec))
    throw std::filesystem::filesystem_error("cannot open file", path,
                                            std::make_error_code(std::errc::no_such_file_or_directory));
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) throw std::runtime_error("MD5 digest unavailable");
  std::vector<char> buf(1 << 16);
  std::int64_t total = 0;
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    // The last block is usually short and sets the fail bit, yet its bytes still count, so gcount
    // decides and not the stream state.
    const auto got = in.gcount();
    if (got > 0) {
      EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(got));
      total += got;
    }
  }
  if (in.bad())
    throw std::filesystem::filesystem_error("read failed", path, std::make_error_code(std::errc::io_error));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &len);
  file_size = total;
  return UpperHex(digest, len);
}

std::string MD5Comparer::GetFileMD5(std::string_view local_filepath) {
  std::int64_t size = 0;
  return GetFileMD5New(local_filepath, size);
}

bool MD5Comparer::IsSameFile(std::string_view local_filepath, std::string_view remote_filemd5) {
  return GetFileMD5(local_filepath) == remote_filemd5;
}

}  // namespace Tarsk
