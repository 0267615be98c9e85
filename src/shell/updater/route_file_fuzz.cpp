// libFuzzer target: the route file and the version texts it carries.
// Checked: parsed keys and values hold no line break or bar, the file written back from the
// entries parses to the same entries, and CompareVersion is the strict order of Version2Int.
#include <string>

#include "shell/updater/route_file.h"
#include "shell/updater/updater.h"
#include "testing/fuzz_check.h"

namespace {

void CheckVersions(std::string_view a, std::string_view b) {
  using Tarsk::Updater;
  const auto va = Updater::Version2Int(a);
  const auto vb = Updater::Version2Int(b);
  if (Updater::CompareVersion(a, b) != (va < vb)) Testing::FuzzFail("CompareVersion differs from the order of Version2Int");
  if (Updater::CompareVersion(a, b) && Updater::CompareVersion(b, a)) Testing::FuzzFail("both versions newer than each other");
  if (Updater::CompareVersion(a, a)) Testing::FuzzFail("a version newer than itself");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto entries = Tarsk::ParseRouteFile(text);
  // Written with a byte-order mark and CRLF: exactly one of each is taken off again.
  std::string again = "\xEF\xBB\xBF";
  for (const auto& [k, v] : entries) {
    if (k.find_first_of("|\n") != std::string::npos || v.find_first_of("|\n") != std::string::npos)
      Testing::FuzzFail("a key or value holds a bar or a line feed");
    again += k + "|" + v + "\r\n";
  }
  const auto back = Tarsk::ParseRouteFile(again);
  if (back.size() != entries.size()) Testing::FuzzFail("the written entries parse to another count");
  auto it = back.begin();
  for (const auto& [k, v] : entries) {
    if (it->first != k || it->second != v) Testing::FuzzFail("the written entries parse differently");
    ++it;
  }

  // Versions: the first half against the second, and every value against the first.
  CheckVersions(text.substr(0, size / 2), text.substr(size / 2));
  std::string_view first = entries.empty() ? std::string_view() : std::string_view(entries.begin()->second);
  for (const auto& [k, v] : entries) CheckVersions(first, v);
  return 0;
}
