// Materials, renderers, textures (against netpbm and libjpeg-turbo's tools) and particle systems.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/material.h"
#include "engine/particle_system.h"
#include "engine/time.h"
#include "engine/texture.h"
#include "engine/ui_widgets.h"
#include "testing/engine_fixture.h"
#include "testing/run_tool.h"

namespace {

using Engine::GameObject;
using Engine::Material;
using Engine::Shader;
using Engine::Texture2D;
using Engine::TextureError;
using Engine::Vector4;

// RunTool hands back a std::string, while the decoder takes a byte vector.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

class RenderTest : public Testing::EngineFixture {};

TEST_F(RenderTest, MaterialsHoldNamedPropertiesAndRenderersShareThem) {
  EXPECT_NE(Shader::Find("UI/Default"), nullptr);
  EXPECT_EQ(Shader::Find("Custom/Mask"), nullptr);
  auto mask = Shader::Register("Custom/Mask");
  EXPECT_EQ(Shader::Find("Custom/Mask"), mask);
  // Registering a name twice must give the same shader, not a second one.
  EXPECT_EQ(Shader::Register("Custom/Mask"), mask);

  auto shared = std::make_shared<Material>(mask, "Hole");
  EXPECT_FALSE(shared->HasProperty("_Slider"));
  EXPECT_EQ(shared->GetFloat("_Slider"), 0);
  EXPECT_EQ(shared->GetVector("_Center"), (Vector4{}));
  shared->SetFloat("_Slider", 2.5f);
  shared->SetVector("_Center", {1, 2, 3, 0});
  EXPECT_TRUE(shared->HasProperty("_Slider"));
  EXPECT_EQ(shared->GetFloat("_Slider"), 2.5f);
  EXPECT_EQ(shared->GetVector("_Center"), (Vector4{1, 2, 3, 0}));
  // Copying a material copies its properties, so the change to 9 must not reach the original.
  Material copy(*shared);
  copy.SetFloat("_Slider", 9);
  EXPECT_EQ(shared->GetFloat("_Slider"), 2.5f);

  auto* a = GameObject::Create("A")->AddComponent<Engine::MeshRenderer>();
  auto* b = GameObject::Create("B")->AddComponent<Engine::MeshRenderer>();
  a->SetSharedMaterial(shared);
  b->SetSharedMaterials({shared, std::make_shared<Material>(mask)});
  EXPECT_EQ(b->SharedMaterial(), shared);
  EXPECT_EQ(b->SharedMaterials().size(), 2u);
  // The first GetMaterial call gives this renderer its own copy and later calls return that same
  // copy. Setting 7 on it must therefore leave both the shared material and the other renderer at
  // 2.5.
  auto own = a->GetMaterial();  // a copy of its own from now on
  EXPECT_NE(own, shared);
  EXPECT_EQ(a->GetMaterial(), own);
  own->SetFloat("_Slider", 7);
  EXPECT_EQ(shared->GetFloat("_Slider"), 2.5f);
  EXPECT_EQ(b->SharedMaterial()->GetFloat("_Slider"), 2.5f);
  EXPECT_EQ(GameObject::Create("C")->AddComponent<Engine::MeshRenderer>()->GetMaterial(), nullptr);

  auto* img = GameObject::Create("I", nullptr, GameObject::TransformKind::Rect)->AddComponent<Engine::Image>();
  EXPECT_EQ(img->GetMaterial(), nullptr);
  // Unlike a renderer, an Image hands back the very material it was given, without making a copy.
  img->SetMaterial(shared);
  EXPECT_EQ(img->GetMaterial(), shared);
}

TEST_F(RenderTest, PngAndJpegFromTheOutsideToolsDecodeToThePixelsWritten) {
  // A PPM with a gradient and a few sharp colours.
  const int w = 37, h = 23;
  // Width and height differ, so a decoder that swapped them would be caught.
  std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // x * 7 and y * 11 reach at most 252 and 242 and fit a byte; x * y reaches 792, so only its
      // low eight bits are kept.
      std::uint8_t px[3] = {std::uint8_t(x * 7), std::uint8_t(y * 11), std::uint8_t((x * y) & 0xff)};
      // The red block in the top-left corner gives hard edges and would expose a flipped image.
      if (x < 4 && y < 4) px[0] = 255, px[1] = 0, px[2] = 0;
      rgb.insert(rgb.end(), px, px + 3);
    }
  ppm.append(rgb.begin(), rgb.end());

  auto png = Texture2D::Decode(Bytes(Testing::RunTool("pnmtopng", ppm)));
  ASSERT_EQ(png->Width(), w);
  ASSERT_EQ(png->Height(), h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = &rgb[(y * w + x) * 3];
      // Red sits in the top byte and alpha in the lowest. Pixel (5, 1) is 35, 11, 5 and opaque, so
      // it must read 0x230B05FF. PNG is lossless, which is why equality is exact.
      ASSERT_EQ(png->PixelRGBA(x, y), std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | 0xff) << x << "," << y;
    }
  // PNG with transparency (a PAM with alpha through pnmtopng -alpha is awkward; use the RGBA
  // path of the same file with an alpha mask instead).
  std::string pgm = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  // The mask counts through the pixels row by row, so (5, 0) gets alpha 5 and (0, 1), which is
  // pixel number 37, gets 37.
  for (int i = 0; i < w * h; ++i) pgm.push_back(char(i % 251));
  std::string mask_path = temp_dir_ / "alpha.pgm";
  // The picture already takes standard input, so the mask has to reach pnmtopng as a file.
  Testing::RunTool("cat > '" + mask_path + "'", pgm);
  auto rgba = Texture2D::Decode(Bytes(Testing::RunTool("pnmtopng -alpha='" + mask_path + "'", ppm)));
  EXPECT_EQ(rgba->PixelRGBA(5, 0) & 0xff, 5u);
  EXPECT_EQ(rgba->PixelRGBA(0, 1) & 0xff, std::uint32_t(w % 251));

  // JPEG at full quality is lossy: compare with what libjpeg-turbo's own djpeg makes of it.
  std::string jpeg = Testing::RunTool("cjpeg -quality 95", ppm);
  std::string djpeg = Testing::RunTool("djpeg -pnm", jpeg);
  auto jpg = Texture2D::Decode(Bytes(jpeg));
  ASSERT_EQ(jpg->Width(), w);
  ASSERT_EQ(jpg->Height(), h);
  // The pixels are the last 37 * 23 * 3 = 2553 bytes, so whatever precedes them is the header and
  // need not be parsed.
  const std::size_t header = djpeg.size() - std::size_t(w * h * 3);
  long total_error = 0;
  for (int i = 0; i < w * h; ++i) {
    std::uint32_t px = jpg->PixelRGBA(i % w, i / w);
    for (int c = 0; c < 3; ++c) {
      // The shift is 24, 16 and 8 for red, green and blue.
      int got = int(px >> (24 - 8 * c) & 0xff);
      // Equality is exact, so the decoder must make the same choices as djpeg in its inverse
      // transform, colour upsampling and rounding. The cast is needed because char may be signed.
      ASSERT_EQ(got, std::uint8_t(djpeg[header + i * 3 + c])) << i;
      total_error += std::abs(got - int(rgb[i * 3 + c]));
    }
    ASSERT_EQ(px & 0xff, 0xffu);
  }
  EXPECT_LT(total_error / (w * h * 3), 8);  // and close to the source on average
}

TEST_F(RenderTest, BadImagesFailCleanly) {
  const int w = 16, h = 16;
  std::string ppm = "P6\n16 16\n255\n" + std::string(w * h * 3, '\x80');
  std::string png = Testing::RunTool("pnmtopng", ppm);
  std::string jpeg = Testing::RunTool("cjpeg", ppm);
  // Dimensions past the cap: the size fields of a real header, rewritten.
  std::string huge_png = Testing::RunTool("pnmtopng", "P6\n1 1\n255\n\x01\x02\x03");
  std::string huge_jpeg = Testing::RunTool("cjpeg", "P6\n1 1\n255\n\x01\x02\x03");
  // PNG IHDR width and height at 16..23 (with the chunk's CRC recomputed by Python's zlib).
  huge_png = Testing::RunTool(
      "python3 -c \"import sys,struct,zlib; d=bytearray(sys.stdin.buffer.read()); d[16:24]=struct.pack('>II',100000,3); "
      "d[29:33]=struct.pack('>I',zlib.crc32(bytes(d[12:29]))); sys.stdout.buffer.write(d)\"",
      huge_png);
  // JPEG SOF0 height and width after the marker's length and precision.
  std::size_t sof = huge_jpeg.find("\xFF\xC0");
  // Stops the test before npos could be used as an index below.
  ASSERT_NE(sof, std::string::npos);
  // The marker fills offsets 0 and 1, the length 2 and 3 and the precision 4, so the height starts
  // at 5. Values are big-endian: 0x4E20 is 20000.
  huge_jpeg[sof + 5] = '\x4E', huge_jpeg[sof + 6] = '\x20';  // height 20000
  huge_jpeg[sof + 7] = '\x4E', huge_jpeg[sof + 8] = '\x20';  // width 20000
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  // Each message is only the start of the expected text. The two huge cases differ in shape:
  // 100000 x 3 is one very long side with just 300000 pixels, while 20000 x 20000 makes 400
  // million.
  const Case cases[] = {
      {"empty", "", "Texture2D: the data is neither PNG nor JPEG"},
      {"text", "<html>not found</html>", "Texture2D: the data is neither PNG nor JPEG"},
      {"png signature only", png.substr(0, 8), "Texture2D: bad PNG"},
      {"truncated png", png.substr(0, png.size() / 2), "Texture2D: bad PNG"},
      {"truncated jpeg", jpeg.substr(0, jpeg.size() / 2), "Texture2D: bad JPEG"},
      {"jpeg marker only", "\xFF\xD8\xFF", "Texture2D: bad JPEG"},
      {"huge png", huge_png, "Texture2D: the image is 100000 x 3 pixels, above the limit"},
      {"huge jpeg", huge_jpeg, "Texture2D: the image is 20000 x 20000 pixels, above the limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh 2 x 2 texture of 4 pixels at 4 bytes, the 16 bytes checked
    // after the failure. A load that resized or wrote before it had decoded everything would show
    // up there.
    Texture2D t(2, 2);
    try {
      t.LoadImage(Bytes(c.bytes));
      ADD_FAILURE() << "decoded";
    } catch (const TextureError& e) {
      // rfind with position 0 tests for a prefix, so detail may follow the message.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
    EXPECT_EQ(t.Width(), 2);  // unchanged
    EXPECT_EQ(t.Pixels().size(), 16u);
  }
  // A bad size given to the constructor is a caller's error and has its own exception type, not
  // TextureError.
  EXPECT_THROW(Texture2D(Texture2D::MaxSide + 1, 1), std::invalid_argument);
}

TEST_F(RenderTest, ParticleSystemsStopByThemselvesUnlessLooping) {
  auto* go = GameObject::Create("Fx");
  auto* once = go->AddComponent<Engine::ParticleSystem>();
  EXPECT_TRUE(once->IsPlaying());  // plays on awake
  once->SetDuration(1);
  auto* loop = go->AddComponent<Engine::ParticleSystem>();
  loop->SetDuration(0.5f);
  loop->SetLoop(true);
  // Three frames amount to at most 0.75 s, short of the 1 s duration. Two more reach 1 s even if
  // the first advances nothing, and by then the looping system has run through its 0.5 s twice.
  Frames(3, 0.25f);  // the first frame starts them
  EXPECT_TRUE(once->IsPlaying());
  Frames(2, 0.25f);
  EXPECT_TRUE(once->IsStopped());
  EXPECT_TRUE(loop->IsPlaying());
  once->Play();
  EXPECT_TRUE(once->IsPlaying());
  Frame(0.5f);
  // The system had already run to its end, so 0.5 shows that Play started the clock again from
  // zero.
  EXPECT_FLOAT_EQ(once->Time(), 0.5f);
  once->Stop();
  EXPECT_TRUE(once->IsStopped());
  Engine::Time::SetTimeScale(0);  // scaled time: a paused game holds the effect
  loop->Play();
  // At scale 0 even ten frames of 1 s, each longer than the 0.5 s duration, must add nothing.
  Frames(10, 1.0f);
  EXPECT_EQ(loop->Time(), 0);
  Engine::Time::SetTimeScale(1);
  EXPECT_THROW(once->SetDuration(-1), std::invalid_argument);
}

}  // namespace
