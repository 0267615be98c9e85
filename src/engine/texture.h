#pragma once
// Textures: an RGBA8 pixel block (rows bottom-up is not used: row 0 is the image's top row, as in
// the file) decoded from PNG (libpng) or JPEG (libjpeg-turbo).
//
// Decoding fails with TextureError, never a crash or an unbounded allocation: for a body that is
// neither PNG nor JPEG, a truncated or corrupt image (JPEG warnings count as errors), and
// dimensions past the caps (MaxSide per side, MaxPixels in all) checked before any pixel memory is
// taken. A failed LoadImage leaves the texture as it was.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace Engine {

class TextureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Texture2D {
 public:
  static constexpr int MaxSide = 8192;
  static constexpr std::int64_t MaxPixels = 4096LL * 4096LL;

  Texture2D() = default;
  // A texture of that size, every pixel transparent black; std::invalid_argument past the caps.
  Texture2D(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // width * height * 4 bytes, row by row from the top, R G B A.
  const std::vector<std::uint8_t>& Pixels() const { return pixels_; }
  // The pixel at (x, y), y counted from the top row; std::out_of_range outside.
  std::uint32_t PixelRGBA(int x, int y) const;

  // Replaces size and pixels with the decoded image; TextureError on failure (texture unchanged).
  void LoadImage(std::span<const std::uint8_t> bytes);
  static std::shared_ptr<Texture2D> Decode(std::span<const std::uint8_t> bytes);

 private:
  int width_ = 0, height_ = 0;
  std::vector<std::uint8_t> pixels_;
  std::string name_;
};

}  // namespace Engine
