#pragma once
// Runs an outside tool (protoc, python3, ...) for the independent checks of our encoders.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Testing {

// Runs `cmd` through the shell with `input` on its standard input and returns its standard output;
// a non-zero exit fails the calling test.
std::string RunTool(const std::string& cmd, std::string_view input);
inline std::string RunTool(const std::string& cmd, std::span<const std::uint8_t> input) {
  return RunTool(cmd, std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
}
inline std::string RunTool(const std::string& cmd, const std::vector<std::uint8_t>& input) {
  return RunTool(cmd, std::span<const std::uint8_t>(input));
}

}  // namespace Testing
