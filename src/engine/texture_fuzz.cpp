// libFuzzer target: the image path. Any bytes either decode into a texture within the caps whose
// pixel block matches its size, or fail with TextureError (and leave a loaded texture as it was).
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/texture.h"
#include "testing/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Engine::Texture2D t(3, 2);
  try {
    t.LoadImage(std::span<const std::uint8_t>(data, size));
  } catch (const Engine::TextureError&) {
    if (t.Width() != 3 || t.Height() != 2 || t.Pixels().size() != 24) Testing::FuzzFail("a failed load changed the texture");
    return 0;
  }
  if (t.Width() <= 0 || t.Height() <= 0 || t.Width() > Engine::Texture2D::MaxSide ||
      t.Height() > Engine::Texture2D::MaxSide ||
      std::int64_t(t.Width()) * t.Height() > Engine::Texture2D::MaxPixels)
    Testing::FuzzFail("a decoded size is out of the caps");
  if (t.Pixels().size() != std::size_t(t.Width()) * std::size_t(t.Height()) * 4)
    Testing::FuzzFail("the pixel block does not match the size");
  return 0;
}
