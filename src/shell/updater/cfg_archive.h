#pragma once
// Reader of the data-configuration archive: a ZIP held in memory, read with libzip. Nothing of it
// is ever written to disk; entry names only become map keys.
//
// An entry counts when its name is not empty, does not end with "\" and its declared size is not
// 0; its key is the name's last segment ("/" or "\" separated) without its last extension, taken
// from the name's bytes as stored (never re-encoded), its value exactly its declared number of
// bytes. Before any byte is inflated the whole central directory is checked: an archive with an
// entry name holding a ".." segment, more entries than the limit, or declared sizes above the
// limits is refused as a whole.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tarsk {

class CfgArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CfgArchiveLimits {
  std::uint64_t MaxEntries = 65536;
  std::uint64_t MaxEntryBytes = 64ull << 20;   // one entry, as declared
  std::uint64_t MaxTotalBytes = 256ull << 20;  // all counted entries, as declared
};

// Data files by key in insertion order; a later file of the same key replaces the value in place.
using CfgFiles = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;
void SetCfgFile(CfgFiles& files, std::string key, std::vector<std::uint8_t> bytes);

// The map key of an entry name: "cfg/Item.json" -> "Item", "a.b.txt" -> "a.b", ".json" -> "".
std::string CfgArchiveKey(std::string_view entry_name);

// Reads the archive and calls add(key, bytes) for every counted entry, in archive order.
// Throws CfgArchiveError with the reason when the bytes are no readable ZIP (absent, truncated,
// corrupt, encrypted, a checksum mismatch) or break the rules above; entries handed to add
// before a failure stay handed.
void ReadCfgArchive(std::span<const std::uint8_t> data,
                    const std::function<void(std::string key, std::vector<std::uint8_t> bytes)>& add,
                    const CfgArchiveLimits& limits = {});

}  // namespace Tarsk
