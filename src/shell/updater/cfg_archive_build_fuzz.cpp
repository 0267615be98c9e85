// libFuzzer target: the data-configuration archive reader on archives that libzip builds from the
// input (random bytes rarely get past a ZIP directory). The input is a list of entries: a control
// byte (stored or deflated, folder or file), a name and contents. Checked against the entries
// put in: an archive with a ".." name segment is refused before any entry is handed out; any
// other is read whole, in order, each counted entry keyed by its name exactly as stored.
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/updater/cfg_archive.h"
#include "testing/fuzz_check.h"

namespace {

struct Entry {
  std::string name;
  std::string content;
  bool folder = false;
  bool deflate = false;
};

// Control byte, then the name up to a 0 byte, then a length byte and that many content bytes;
// content bit 0x80 of the control byte repeats the content 64 times (something to deflate).
std::vector<Entry> Entries(const std::uint8_t* data, std::size_t size) {
  std::vector<Entry> out;
  std::size_t at = 0;
  while (at < size && out.size() < 16) {
    Entry e;
    const std::uint8_t control = data[at++];
    e.folder = (control & 3) == 3;
    e.deflate = control & 4;
    while (at < size && data[at] != 0) e.name.push_back(static_cast<char>(data[at++]));
    ++at;
    const std::size_t n = at < size ? data[at++] : 0;
    for (std::size_t i = 0; i < n && at < size; ++i) e.content.push_back(static_cast<char>(data[at++]));
    if (control & 0x80) {
      const std::string one = e.content;
      for (int i = 1; i < 64; ++i) e.content += one;
    }
    if (e.folder) e.content.clear();
    out.push_back(std::move(e));
  }
  return out;
}

bool HasParentSegment(const std::string& name) {
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

// The archive's bytes, and the entries it holds in index order (libzip refuses some names).
std::pair<std::vector<std::uint8_t>, std::vector<Entry>> Build(const std::vector<Entry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_error_fini(&error);
  if (!src) Testing::FuzzFail("no source");
  zip_source_keep(src);
  zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, nullptr);
  if (!z) Testing::FuzzFail("no archive");
  std::vector<Entry> stored;
  for (const Entry& e : entries) {
    zip_int64_t index = -1;
    if (e.folder) {
      index = zip_dir_add(z, e.name.c_str(), 0);
    } else {
      zip_source_t* s = zip_source_buffer(z, e.content.data(), e.content.size(), 0);
      if (!s) Testing::FuzzFail("no entry source");
      index = zip_file_add(z, e.name.c_str(), s, 0);
      if (index < 0) zip_source_free(s);
    }
    if (index < 0) continue;  // an empty or duplicate name
    if (zip_set_file_compression(z, static_cast<zip_uint64_t>(index), e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0)
      Testing::FuzzFail("compression refused");
    Entry kept = e;
    zip_stat_t st;
    if (zip_stat_index(z, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW, &st) != 0) Testing::FuzzFail("no stat");
    kept.name = st.name;  // a folder gets its "/"
    stored.push_back(std::move(kept));
  }
  if (stored.empty()) {  // libzip writes no archive without entries
    zip_discard(z);
    zip_source_free(src);
    return {};
  }
  if (zip_close(z) != 0) Testing::FuzzFail("archive not written");
  std::vector<std::uint8_t> bytes;
  zip_stat_t st;
  if (zip_source_stat(src, &st) != 0 || zip_source_open(src) != 0) Testing::FuzzFail("archive not readable");
  bytes.resize(static_cast<std::size_t>(st.size));
  if (zip_source_read(src, bytes.data(), bytes.size()) != static_cast<zip_int64_t>(bytes.size())) Testing::FuzzFail("short read");
  zip_source_close(src);
  zip_source_free(src);
  return {std::move(bytes), std::move(stored)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto [archive, stored] = Build(Entries(data, size));
  if (stored.empty()) return 0;
  bool escapes = false;
  std::vector<std::pair<std::string, std::string>> want;
  for (const Entry& e : stored) {
    escapes = escapes || HasParentSegment(e.name);
    if (!e.name.empty() && e.name.back() != '\\' && !e.content.empty())
      want.emplace_back(Tarsk::CfgArchiveKey(e.name), e.content);
  }
  std::vector<std::pair<std::string, std::string>> got;
  try {
    Tarsk::ReadCfgArchive(archive, [&](std::string key, std::vector<std::uint8_t> bytes) {
      got.emplace_back(std::move(key), std::string(bytes.begin(), bytes.end()));
    });
  } catch (const Tarsk::CfgArchiveError& e) {
    if (!escapes) {
      std::fprintf(stderr, "refused: %s\n", e.what());
      Testing::FuzzFail("an archive libzip wrote was refused");
    }
    if (!got.empty()) Testing::FuzzFail("entries handed out before a name that escapes");
    if (!std::strstr(e.what(), "leaves its folder")) Testing::FuzzFail("refused for another reason than the name");
    return 0;
  }
  if (escapes) Testing::FuzzFail("a name with a \"..\" segment was accepted");
  if (got != want) Testing::FuzzFail("entries differ from those put in");
  return 0;
}
