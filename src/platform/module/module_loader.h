#pragma once
// Loads a logic module (a shared object) from bytes in memory.
//
// Order, each step refusing with ModuleLoadError (a one-line reason) before the next runs:
//   1. the image is a 64-bit little-endian ELF shared object (ET_DYN) for this build's machine;
//   2. its Ed25519 signature (module_signature.h) verifies against the configured public key;
//   3. only then is it written to an anonymous sealed memfd and dlopen'ed through
//      /proc/self/fd/N (nothing touches a predictable path; no code of a refused image, its ELF
//      constructors included, ever runs);
//   4. its entry TARSK_MODULE_ENTRY_SYMBOL yields the module record.
// The returned Module owns the library: dlclose runs when the last Module copy, bound callable
// or created instance is gone, after the record has been destroyed.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

#include "platform/module/module.h"

namespace Platform {

class ModuleLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws ModuleLoadError unless image is an ELF shared object this process can load.
void CheckElfSharedObject(std::span<const std::uint8_t> image);

// Throws ModuleLoadError unless signature (the raw 64 bytes) signs image under public_key_hex.
void CheckModuleSignature(std::span<const std::uint8_t> image, std::span<const std::uint8_t> signature,
                          std::string_view public_key_hex);

// Steps 1-4 above.
Module LoadModuleFromMemory(std::span<const std::uint8_t> image, std::span<const std::uint8_t> signature,
                            std::string_view public_key_hex);

}  // namespace Platform
