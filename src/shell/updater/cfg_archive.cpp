/*
 * Turns a ZIP held in memory into keyed blocks of bytes in two passes over one open libzip
 * archive. The first pass walks the directory, applies the name rule and the limits, and leaves a
 * plan of the entries that count. The second inflates the planned entries one at a time and passes
 * each to the caller's callback. SetCfgFile stands apart from the reader and serves a caller that
 * wants one value per key.
 */
#include "shell/updater/cfg_archive.h"

#include <zip.h>

#include <memory>

namespace Tarsk {

namespace {

// Discards instead of closing: nothing is to be written back, and the source the archive took over
// is released with it.
struct ArchiveCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Returns a copy because the text belongs to the error object; callers take it before
// zip_error_fini.
std::string ErrorText(zip_error_t* error) {
  const char* text = zip_error_strerror(error);
  return text ? text : "unknown error";
}

// Compares whole segments, so "..hidden" passes. In "a/.." the segments run from 0 to 1 and from 2
// to 4, and the second one matches.
bool HasParentSegment(std::string_view name) {
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

struct Planned {
  zip_uint64_t index;
  std::string name;
  zip_uint64_t size;
};

}  // namespace

void SetCfgFile(CfgFiles& files, std::string key, std::vector<std::uint8_t> bytes) {
  for (auto& [k, v] : files) {
    if (k == key) {
      v = std::move(bytes);
      return;
    }
  }
  files.emplace_back(std::move(key), std::move(bytes));
}

std::string CfgArchiveKey(std::string_view entry_name) {
  // The folder is cut first, so a dot in a folder name is not taken for an extension.
  // "a/Level.v2.json" becomes "Level.v2.json", whose last dot is at 8, giving "Level.v2".
  std::size_t slash = entry_name.find_last_of("/\\");
  std::string_view file = slash == std::string_view::npos ? entry_name : entry_name.substr(slash + 1);
  std::size_t dot = file.rfind('.');
  if (dot != std::string_view::npos) file = file.substr(0, dot);
  return std::string(file);
}

void ReadCfgArchive(std::span<const std::uint8_t> data,
                    const std::function<void(std::string key, std::vector<std::uint8_t> bytes)>& add,
                    const CfgArchiveLimits& limits) {
  if (data.empty()) throw CfgArchiveError("data configuration archive: no bytes");

  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the buffer with the caller: libzip reads it in place, so data must stay valid
  // until the archive is closed.
  zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
  if (!source) {
    std::string text = ErrorText(&error);
    zip_error_fini(&error);
    throw CfgArchiveError("data configuration archive: " + text);
  }
  std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) {
    zip_source_free(source);  // not taken over when the open fails
    std::string text = ErrorText(&error);
    zip_error_fini(&error);
    throw CfgArchiveError("data configuration archive: " + text);
  }
  zip_error_fini(&error);

  auto fail = [&](const std::string& why) { throw CfgArchiveError("data configuration archive: " + why); };

  zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0) fail(ErrorText(zip_get_error(archive.get())));
  if (static_cast<std::uint64_t>(count) > limits.MaxEntries) {
    fail(std::to_string(count) + " entries, more than " + std::to_string(limits.MaxEntries));
  }

  // The whole directory is checked before anything is inflated.
  std::vector<Planned> plan;
  std::uint64_t total = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // The name as stored: libzip would otherwise re-encode names it guesses to be CP437.
    if (zip_stat_index(archive.get(), i, ZIP_FL_ENC_RAW, &st) != 0) fail(ErrorText(zip_get_error(archive.get())));
    if (!(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE)) fail("entry " + std::to_string(i) + " has no name or size");
    std::string name = st.name;
    if (HasParentSegment(name)) fail("entry name \"" + name + "\" leaves its folder");
    // Comes after the name check, so even an empty entry with a ".." segment refuses the archive.
    if (name.empty() || name.back() == '\\' || st.size == 0) continue;
    if (st.size > limits.MaxEntryBytes) {
      fail("entry \"" + name + "\" declares " + std::to_string(st.size) + " bytes, more than " +
           std::to_string(limits.MaxEntryBytes));
    }
    // The size was capped just above, so with the default limits at most 64 MiB is added to at
    // most 256 MiB and the sum cannot wrap.
    total += st.size;
    if (total > limits.MaxTotalBytes) {
      fail("entries declare more than " + std::to_string(limits.MaxTotalBytes) + " bytes");
    }
    plan.push_back({i, std::move(name), st.size});
  }

  for (const Planned& p : plan) {
    // Opened by index, since two entries may lead to the same key and the plan refers to directory
    // positions.
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive.get(), p.index, 0));
    if (!file) fail("entry \"" + p.name + "\": " + ErrorText(zip_get_error(archive.get())));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(p.size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      zip_int64_t n = zip_fread(file.get(), bytes.data() + got, bytes.size() - got);
      if (n < 0) fail("entry \"" + p.name + "\": " + ErrorText(zip_file_get_error(file.get())));
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got != bytes.size()) {
      fail("entry \"" + p.name + "\" holds " + std::to_string(got) + " of its " + std::to_string(p.size) + " bytes");
    }
    // One read past the declared size: 0 means the data ends there, 1 means a surplus byte and a
    // negative value a read error. Both of the latter refuse the entry before add sees it.
    std::uint8_t extra;
    zip_int64_t more = zip_fread(file.get(), &extra, 1);
    if (more != 0) fail("entry \"" + p.name + "\" holds more than its declared size");
    add(CfgArchiveKey(p.name), std::move(bytes));
  }
}

}  // namespace Tarsk
