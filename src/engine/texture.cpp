/*
 * Turns PNG or JPEG bytes into a block of RGBA8 pixels. LoadImage picks the decoder from the
 * leading bytes, and the decoder fills a separate Decoded, checking the size given in the image
 * header before it makes room for pixels. The texture's own members change only after the decoder
 * has returned, so a throw on the way leaves them alone. libpng reports failure through return
 * values, libjpeg through a jump back into JpegRun; both end as a TextureError.
 */
#include "engine/texture.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace Engine {

namespace {

struct Decoded {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

// Takes 64-bit values so that the product of two 32-bit header sizes cannot wrap. Both limits
// matter: 8192 x 8192 passes the side test but has four times MaxPixels, while 8192 x 2048 just
// fits.
void CheckSize(std::uint64_t w, std::uint64_t h) {
  if (w == 0 || h == 0) throw TextureError("Texture2D: the image has no pixels");
  if (w > std::uint64_t(Texture2D::MaxSide) || h > std::uint64_t(Texture2D::MaxSide) ||
      w * h > std::uint64_t(Texture2D::MaxPixels))
    throw TextureError("Texture2D: the image is " + std::to_string(w) + " x " + std::to_string(h) +
                       " pixels, above the limit of " + std::to_string(Texture2D::MaxSide) + " per side and " +
                       std::to_string(Texture2D::MaxPixels) + " in all");
}

Decoded DecodePng(std::span<const std::uint8_t> bytes) {
  png_image image;
  // libpng's simplified API expects a zeroed struct with only the version set.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // Frees libpng's read state on every way out, including a throw from CheckSize or resize.
  struct Guard {
    png_image* img;
    ~Guard() { png_image_free(img); }
  } guard{&image};
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    throw TextureError(std::string("Texture2D: bad PNG: ") + image.message);
  CheckSize(image.width, image.height);
  // Must be set before PNG_IMAGE_SIZE and the final read, as both depend on it. libpng converts
  // other layouts, such as grey or palette images, to four bytes per pixel.
  image.format = PNG_FORMAT_RGBA;
  Decoded d;
  d.width = int(image.width);
  d.height = int(image.height);
  d.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, d.pixels.data(), 0, nullptr))
    throw TextureError(std::string("Texture2D: bad PNG: ") + image.message);
  // True for errors only; a mere libpng warning passes, unlike in the JPEG path.
  if (PNG_IMAGE_FAILED(image)) throw TextureError(std::string("Texture2D: bad PNG: ") + image.message);
  return d;
}

// mgr must stay the first member: JpegFail gets a pointer to it from libjpeg and casts that back
// to the whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that its error handler does not return. The text is formatted before the jump,
// while the error details are still in info.
void JpegFail(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  info->err->format_message(info, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings (a truncated stream, corrupt data) fail the decode too.
void JpegMessage(j_common_ptr info, int level) {
  // Levels of 0 and above are trace messages and are ignored.
  if (level < 0) JpegFail(info);
}

// Plain C state only between setjmp and longjmp; the caller owns every C++ object.
bool JpegRun(std::span<const std::uint8_t> bytes, jpeg_decompress_struct& info, JpegError& err,
             std::vector<std::uint8_t>& pixels, int& width, int& height, std::string& size_error) {
  if (setjmp(err.jump)) return false;
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  try {
    CheckSize(info.image_width, info.image_height);
  } catch (const TextureError& e) {
    // Kept as text instead of letting the exception through, so that DecodeJpeg can destroy info
    // first and throw afterwards.
    size_error = e.what();
    return false;
  }
  // Has to come between reading the header and starting the decode, which fixes the output format.
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  width = int(info.output_width);
  height = int(info.output_height);
  pixels.resize(std::size_t(width) * std::size_t(height) * 4);
  while (info.output_scanline < info.output_height) {
    // libjpeg advances output_scanline itself, so the target is worked out anew for each row: at
    // width 100, row 2 starts at byte 2 x 100 x 4 = 800.
    JSAMPROW row = pixels.data() + std::size_t(info.output_scanline) * std::size_t(width) * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  return true;
}

Decoded DecodeJpeg(std::span<const std::uint8_t> bytes) {
  jpeg_decompress_struct info;
  JpegError err;
  std::memset(&err, 0, sizeof err);
  // The defaults go in first, then the two handlers replace theirs. info.err must be set before
  // jpeg_create_decompress, which keeps it while resetting the rest of info.
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  err.mgr.emit_message = JpegMessage;
  jpeg_create_decompress(&info);
  Decoded d;
  std::string size_error;
  bool ok = JpegRun(bytes, info, err, d.pixels, d.width, d.height, size_error);
  // Comes before both throws below, so a refused size and a failed decode release libjpeg's memory
  // too.
  jpeg_destroy_decompress(&info);
  if (!size_error.empty()) throw TextureError(size_error);
  if (!ok) throw TextureError(std::string("Texture2D: bad JPEG: ") + err.message);
  return d;
}

}  // namespace

Texture2D::Texture2D(int width, int height) {
  if (width <= 0 || height <= 0 || width > MaxSide || height > MaxSide ||
      std::int64_t(width) * height > MaxPixels)
    throw std::invalid_argument("Texture2D: size out of range");
  width_ = width;
  height_ = height;
  pixels_.assign(std::size_t(width) * std::size_t(height) * 4, 0);
}

std::uint32_t Texture2D::PixelRGBA(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) throw std::out_of_range("Texture2D: pixel outside the image");
  const std::uint8_t* p = pixels_.data() + (std::size_t(y) * std::size_t(width_) + std::size_t(x)) * 4;
  // Red ends up in the highest byte: 1, 2, 3, 4 gives 0x01020304. The casts make the shifts
  // unsigned, since a red of 128 or more shifted by 24 would not fit an int.
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Lengths are tested before the bytes are compared, so empty or very short input falls through to
// the last error. The name is kept.
void Texture2D::LoadImage(std::span<const std::uint8_t> bytes) {
  static const std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Decoded d;
  if (bytes.size() >= sizeof kPng && std::memcmp(bytes.data(), kPng, sizeof kPng) == 0)
    d = DecodePng(bytes);
  else if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
    d = DecodeJpeg(bytes);
  else
    throw TextureError("Texture2D: the data is neither PNG nor JPEG");
  width_ = d.width;
  height_ = d.height;
  pixels_ = std::move(d.pixels);
}

std::shared_ptr<Texture2D> Texture2D::Decode(std::span<const std::uint8_t> bytes) {
  auto t = std::make_shared<Texture2D>();
  t->LoadImage(bytes);
  return t;
}

}  // namespace Engine
