#pragma once
// Built-in text resources: files of one folder, looked up by name as given or with the extension
// ".txt", ".json" or ".bytes" added. Names that would leave the folder ("..", absolute paths)
// find nothing.
#include <optional>
#include <string>
#include <string_view>

namespace Engine {

class Resources {
 public:
  static void SetFolder(std::string folder);
  static std::string Folder();
  // The resource's text, or absent when there is no such file.
  static std::optional<std::string> LoadText(std::string_view name);
};

}  // namespace Engine
