// libFuzzer target: the template reader over the engine's own component types.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "testing/template_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Testing::FuzzTemplateText(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
