// libFuzzer target: the data-configuration archive reader on raw bytes. Whatever the bytes, the
// reader either refuses them with CfgArchiveError or hands out entries within its limits.
#include "shell/updater/cfg_archive.h"
#include "testing/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Tarsk::CfgArchiveLimits limits{.MaxEntries = 64, .MaxEntryBytes = 1u << 20, .MaxTotalBytes = 4u << 20};
  std::uint64_t total = 0;
  try {
    Tarsk::ReadCfgArchive(
        std::span(data, size),
        [&](std::string, std::vector<std::uint8_t> bytes) {
          if (bytes.empty() || bytes.size() > limits.MaxEntryBytes) Testing::FuzzFail("an entry outside the limits");
          total += bytes.size();
        },
        limits);
  } catch (const Tarsk::CfgArchiveError&) {
  }
  if (total > limits.MaxTotalBytes) Testing::FuzzFail("more bytes handed out than the limit");
  return 0;
}
