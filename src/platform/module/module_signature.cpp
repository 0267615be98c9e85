/*
 * Signs byte ranges with Ed25519 through OpenSSL, checks such signatures, and makes or converts
 * the keys. Key text is first turned into an owned EVP_PKEY, from hex for a public key and from
 * PEM for a private one, and a fresh digest context then does the work in one call. Malformed key
 * text throws SignatureError, while a signature that does not match is a plain false. No state is
 * kept between calls.
 */
#include "platform/module/module_signature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace Platform {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Each byte takes two digits, high half first: "1f" gives 1 * 16 + 15 = 31. Upper and lower case
// are both accepted.
Pkey PublicKeyFromHex(std::string_view hex) {
  if (hex.size() != 64) throw SignatureError("module public key setting is not 64 hex digits");
  unsigned char raw[32];
  for (std::size_t i = 0; i < 32; ++i) {
    int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) throw SignatureError("module public key setting is not 64 hex digits");
    raw[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw, sizeof raw));
  if (!key) throw SignatureError("module public key setting is not an Ed25519 key");
  return key;
}

Pkey PrivateKeyFromPem(std::string_view pem) {
  // The BIO reads the caller's bytes in place, so pem has to stay alive until the key is parsed.
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) throw SignatureError("out of memory reading the private key");
  Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (!key) throw SignatureError("private key is not a PEM private key");
  // The PEM reader accepts other key types such as RSA, so the type is checked here.
  if (EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) throw SignatureError("private key is not an Ed25519 key");
  return key;
}

std::string ToHex(const unsigned char* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

std::string PublicHex(EVP_PKEY* key) {
  unsigned char raw[32];
  // In: the room in raw. Out: the bytes written, which must be 32 for Ed25519.
  std::size_t len = sizeof raw;
  if (EVP_PKEY_get_raw_public_key(key, raw, &len) != 1 || len != 32)
    throw SignatureError("cannot read the Ed25519 public key");
  return ToHex(raw, len);
}

}  // namespace

bool VerifyEd25519(std::span<const std::uint8_t> data, std::span<const std::uint8_t> signature,
                   std::string_view public_key_hex) {
  // The key is parsed before the signature size is looked at, so a malformed key throws even when
  // the signature has the wrong length.
  Pkey key = PublicKeyFromHex(public_key_hex);
  if (signature.size() != kEd25519SignatureSize) return false;
  std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
  // The digest argument stays null because Ed25519 does its own hashing.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    throw SignatureError("cannot start Ed25519 verification");
  // Only 1 means a match; 0 and negative error results both become false.
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), data.data(), data.size()) == 1;
}

std::vector<std::uint8_t> SignEd25519(std::span<const std::uint8_t> data, std::string_view private_key_pem) {
  Pkey key = PrivateKeyFromPem(private_key_pem);
  std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
  std::vector<std::uint8_t> sig(kEd25519SignatureSize);
  std::size_t len = sig.size();
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), sig.data(), &len, data.data(), data.size()) != 1 || len != sig.size())
    throw SignatureError("Ed25519 signing failed");
  return sig;
}

std::string Ed25519PublicKeyHex(std::string_view private_key_pem) {
  // The temporary key lives until the end of the full expression, so the raw pointer is valid
  // throughout PublicHex.
  return PublicHex(PrivateKeyFromPem(private_key_pem).get());
}

Ed25519KeyPair GenerateEd25519KeyPair() {
  Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (!key) throw SignatureError("Ed25519 key generation failed");
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  // The null cipher writes the PEM unencrypted.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    throw SignatureError("cannot write the Ed25519 private key");
  char* p = nullptr;
  long n = BIO_get_mem_data(bio.get(), &p);
  // p points into the BIO's own memory, so the text is copied before the BIO is freed on return.
  return {std::string(p, static_cast<std::size_t>(n)), PublicHex(key.get())};
}

}  // namespace Platform
