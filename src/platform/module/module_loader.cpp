/*
 * Turns a module image held in memory into a Module handle. The header and signature are checked
 * first, then the bytes go into a sealed memory file, which the dynamic linker opens and whose
 * entry function supplies the record. The resulting handle shares ownership of both library and
 * record, so the code stays loaded until the last copy is gone. A failure at any step throws, and
 * the local owners release what was acquired so far.
 */
#include "platform/module/module_loader.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/module/module_signature.h"

namespace Platform {
namespace {

#if defined(__x86_64__)
constexpr Elf64_Half kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr Elf64_Half kMachine = EM_AARCH64;
#else
#error "unsupported machine for logic modules"
#endif
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "logic modules are little-endian");

// Closes the descriptor on scope exit.
class Fd {
 public:
  // A negative descriptor is accepted and never closed, so a system call's result can be wrapped
  // first and tested afterwards.
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads errno, so it has to be called before anything else can overwrite it.
std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The library and the record it produced; the record goes first.
struct LoadedLibrary {
  void* handle = nullptr;
  std::unique_ptr<ModuleRecord> record;
  // Destroying the record may run code that lives in the library, so it has to happen before
  // dlclose unmaps that code.
  ~LoadedLibrary() {
    record.reset();
    if (handle) ::dlclose(handle);
  }
};

}  // namespace

void CheckElfSharedObject(std::span<const std::uint8_t> image) {
  Elf64_Ehdr h;
  // The size is tested first, so the magic comparison and the header copy stay inside the image.
  if (image.size() < sizeof h || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0)
    throw ModuleLoadError("module image is not an ELF file");
  // Copied out because the span's bytes need not be aligned for the header type.
  std::memcpy(&h, image.data(), sizeof h);
  if (h.e_ident[EI_CLASS] != ELFCLASS64) throw ModuleLoadError("module image is not a 64-bit ELF object");
  if (h.e_ident[EI_DATA] != ELFDATA2LSB) throw ModuleLoadError("module image is not a little-endian ELF object");
  if (h.e_ident[EI_VERSION] != EV_CURRENT || h.e_version != EV_CURRENT)
    throw ModuleLoadError("module image has an unknown ELF version");
  if (h.e_type != ET_DYN)
    throw ModuleLoadError("module image is not an ELF shared object (ELF type " + std::to_string(h.e_type) + ")");
  if (h.e_machine != kMachine)
    throw ModuleLoadError("module image is for another machine (ELF machine " + std::to_string(h.e_machine) +
                          ", this host is " + std::to_string(kMachine) + ")");
}

void CheckModuleSignature(std::span<const std::uint8_t> image, std::span<const std::uint8_t> signature,
                          std::string_view public_key_hex) {
  if (signature.empty()) throw ModuleLoadError("module is unsigned (no signature)");
  if (signature.size() != kEd25519SignatureSize)
    throw ModuleLoadError("module signature has " + std::to_string(signature.size()) + " bytes, not " +
                          std::to_string(kEd25519SignatureSize));
  bool ok = false;
  try {
    // SignatureError is turned into ModuleLoadError, so callers handle one type; a signature that
    // merely does not match comes back as false and is reported below.
    ok = VerifyEd25519(image, signature, public_key_hex);
  } catch (const SignatureError& e) {
    throw ModuleLoadError(e.what());
  }
  if (!ok) throw ModuleLoadError("module signature does not verify against the configured public key");
}

Module LoadModuleFromMemory(std::span<const std::uint8_t> image, std::span<const std::uint8_t> signature,
                            std::string_view public_key_hex) {
  // Both checks come before dlopen, because opening a library already runs its initialisers.
  CheckElfSharedObject(image);
  CheckModuleSignature(image, signature, public_key_hex);

  // Without MFD_ALLOW_SEALING the seals added below would be refused.
  Fd fd(::memfd_create("tarsk-module", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (fd.get() < 0) throw ModuleLoadError(Errno("memfd_create"));
  // A write may be partial: if 4096 of 10000 bytes are taken, the next call starts at 4096 and
  // asks for 5904. An interrupted write is retried from the same offset, while a result of zero
  // counts as failure and so cannot loop forever.
  for (std::size_t done = 0; done < image.size();) {
    ssize_t n = ::write(fd.get(), image.data() + done, image.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw ModuleLoadError(Errno("writing the module image"));
    done += static_cast<std::size_t>(n);
  }
  // The verified bytes can no longer change under the loader.
  if (::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
    throw ModuleLoadError(Errno("sealing the module image"));

  auto lib = std::make_shared<LoadedLibrary>();
  const std::string path = "/proc/self/fd/" + std::to_string(fd.get());
  // RTLD_NOW makes unresolved functions fail here rather than at their first call, and RTLD_LOCAL
  // keeps the module's symbols from resolving those of libraries loaded later. The mapping
  // outlives the descriptor, which closes on return.
  lib->handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib->handle) {
    // Fetched once and kept, since dlerror clears the message as it returns it.
    const char* err = ::dlerror();
    throw ModuleLoadError(std::string("module does not load: ") + (err ? err : "unknown dlopen error"));
  }
  auto entry = reinterpret_cast<TarskModuleEntryFn>(::dlsym(lib->handle, TARSK_MODULE_ENTRY_SYMBOL));
  if (!entry) throw ModuleLoadError("module exports no " TARSK_MODULE_ENTRY_SYMBOL);
  // Owned at once, so a version mismatch below destroys the record before the library is closed.
  lib->record.reset(entry());
  if (!lib->record) throw ModuleLoadError("module entry " TARSK_MODULE_ENTRY_SYMBOL " returned no record");
  if (lib->record->RecordVersion() != kModuleRecordVersion)
    throw ModuleLoadError("module record version " + std::to_string(lib->record->RecordVersion()) +
                          " is not " + std::to_string(kModuleRecordVersion));
  // Taken before lib is moved from. The returned pointer refers to the record but owns the whole
  // LoadedLibrary, so releasing the last copy runs its destructor.
  const ModuleRecord* record = lib->record.get();
  return Module(std::shared_ptr<const ModuleRecord>(std::move(lib), record));
}

}  // namespace Platform
