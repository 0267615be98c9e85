#pragma once
// Ed25519 signatures of logic modules (OpenSSL EVP).
//
// Signature file: the module image "X" is accompanied by "X.sig" holding exactly the 64 raw bytes
// of the Ed25519 signature over every byte of the image. Public keys are given as 64 hex digits
// (the raw 32-byte key); private keys as PEM (PKCS#8, "openssl genpkey -algorithm ed25519").
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

inline constexpr std::size_t kEd25519SignatureSize = 64;
inline constexpr std::string_view kModuleSignatureSuffix = ".sig";

// The public half of the demo key in tools/pack/demo_key, whose private half is published with
// the sources: anyone can sign a module that it accepts. For the demo and tests only; no setting
// defaults to it.
inline constexpr std::string_view kDemoModulePublicKeyHex =
    "1337e22b3d0914051295d63f29f9e422042038047d20386974c069ab9f90d972";

class SignatureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// True when signature is a valid signature of data under public_key_hex. Throws SignatureError
// when the key text is malformed.
bool VerifyEd25519(std::span<const std::uint8_t> data, std::span<const std::uint8_t> signature,
                   std::string_view public_key_hex);

// Signs data with a PEM Ed25519 private key; throws SignatureError on a bad key.
std::vector<std::uint8_t> SignEd25519(std::span<const std::uint8_t> data, std::string_view private_key_pem);

// The hex public key of a PEM private key.
std::string Ed25519PublicKeyHex(std::string_view private_key_pem);

struct Ed25519KeyPair {
  std::string PrivateKeyPem;
  std::string PublicKeyHex;
};
// A fresh key pair (tests, key generation).
Ed25519KeyPair GenerateEd25519KeyPair();

}  // namespace Platform
