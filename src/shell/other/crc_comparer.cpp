/*
 * Computes two CRC-32 variants from one table: the standard one for files, returned as hex text,
 * and a left-shifting one without final inversion for byte vectors. Their results don't match for
 * the same bytes: "123456789" gives CBF43926 as a file and 0x3BF12F4F as a vector. File comparison
 * builds on the hex text, where an empty text means failure.
 */
#include "shell/other/crc_comparer.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace Tarsk {

const std::uint32_t* CRCComparer::Crc32Table() {
  // Built on the first call and then shared; C++ makes this initialisation thread-safe.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t k = 0; k < 256; ++k) {
      std::uint32_t c = k;
      for (int i = 0; i < 8; ++i) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[k] = c;
    }
    return t;
  }();
  return table.data();
}

std::string CRCComparer::GetFileCRC32(std::string_view file_path) {
  if (file_path.empty()) return {};
  const std::filesystem::path path(file_path);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return {};
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size >= MaxFileBytes) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string content(static_cast<std::size_t>(size), '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  // Catches a file that became shorter after its size was taken.
  if (static_cast<std::uint64_t>(in.gcount()) != size) return {};
  const std::uint32_t* table = Crc32Table();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : content) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  crc = ~crc;
  char text[16];
  // No zero padding, so the text has one to eight digits.
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(crc));
  return text;
}

bool CRCComparer::IsSameFile(std::string_view local_filepath, std::string_view remote_filemd5) {
  const std::string local = GetFileCRC32(local_filepath);
  return !local.empty() && local == remote_filemd5;
}

std::uint32_t CRCComparer::GetCRC32(const std::vector<std::uint8_t>& bytes) {
  const std::uint32_t* table = Crc32Table();
  std::uint32_t crc = 0xFFFFFFFFu;
  // The index comes from the top byte, although the table is the reflected one.
  for (std::uint8_t b : bytes) crc = table[((crc >> 24) ^ b) & 0xFF] ^ (crc << 8);
  return crc;
}

}  // namespace Tarsk
