/*
 * Serves text files from one process-wide folder. SetFolder has to come first: while the folder is
 * empty, LoadText finds nothing.
 */
#include "engine/resources.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace Engine {
namespace {
std::string& FolderSlot() {
  static std::string folder;
  return folder;
}

bool SafeName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  // Compares whole path parts, so "a/../b" is refused while "a..b" passes.
  for (const auto& part : std::filesystem::path(std::string(name)))
    if (part == ".." || part == ".") return false;
  return name.find('\0') == std::string_view::npos;
}
}  // namespace

void Resources::SetFolder(std::string folder) { FolderSlot() = std::move(folder); }
std::string Resources::Folder() { return FolderSlot(); }

std::optional<std::string> Resources::LoadText(std::string_view name) {
  if (FolderSlot().empty() || !SafeName(name)) return std::nullopt;
  const std::filesystem::path base = std::filesystem::path(FolderSlot()) / std::string(name);
  // The first suffix that opens wins: "level" prefers a file "level" to "level.txt", and that to
  // "level.json". Unreadable candidates are passed over.
  for (const char* ext : {"", ".txt", ".json", ".bytes"}) {
    std::filesystem::path p = base;
    p += ext;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) continue;
    std::ifstream in(p, std::ios::binary);
    if (!in) continue;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  return std::nullopt;
}

}  // namespace Engine
