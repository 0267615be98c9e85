// libFuzzer target: the module loader's checks before anything is loaded (ELF header, signature
// length, public key text, the signature itself). The input is a signature-length byte, a key
// text up to a line feed, the signature bytes and the image. Checked: the loader refuses every
// input with ModuleLoadError (nothing unsigned is ever opened), and a signature made with a real
// key passes the signature check for the image it signs and for no altered image.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/module/module_loader.h"
#include "platform/module/module_signature.h"
#include "testing/fuzz_check.h"

namespace {

template <class F>
bool Refused(F&& f) {
  try {
    f();
  } catch (const Platform::ModuleLoadError&) {
    return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Platform::Ed25519KeyPair key = Platform::GenerateEd25519KeyPair();
  if (size == 0) return 0;
  const std::size_t sig_len = data[0] == 1 ? Platform::kEd25519SignatureSize : data[0] % 80;
  std::size_t at = 1;
  std::string key_text;
  while (at < size && data[at] != '\n' && key_text.size() < 100) key_text.push_back(static_cast<char>(data[at++]));
  ++at;
  if (key_text == "*") key_text = Platform::kDemoModulePublicKeyHex;
  if (at > size) at = size;
  const std::size_t sig_end = std::min(size, at + sig_len);
  const std::span<const std::uint8_t> sig(data + at, sig_end - at);
  const std::span<const std::uint8_t> image(data + sig_end, size - sig_end);

  (void)Refused([&] { Platform::CheckElfSharedObject(image); });
  if (!Refused([&] { Platform::CheckModuleSignature(image, sig, key_text); })) Testing::FuzzFail("a forged signature was accepted");
  if (!Refused([&] { (void)Platform::LoadModuleFromMemory(image, sig, key_text); })) Testing::FuzzFail("an unsigned image was loaded");

  const std::vector<std::uint8_t> good = Platform::SignEd25519(image, key.PrivateKeyPem);
  if (Refused([&] { Platform::CheckModuleSignature(image, good, key.PublicKeyHex); })) Testing::FuzzFail("a real signature was refused");
  std::vector<std::uint8_t> altered(image.begin(), image.end());
  if (altered.empty()) {
    altered.push_back(0);
  } else {
    altered[altered.size() / 2] ^= static_cast<std::uint8_t>(1u << (size % 8));
  }
  if (!Refused([&] { Platform::CheckModuleSignature(altered, good, key.PublicKeyHex); }))
    Testing::FuzzFail("a signature passed for an altered image");
  return 0;
}
