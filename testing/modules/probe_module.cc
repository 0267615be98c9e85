// A logic module for loader tests. Its ELF constructor marks the environment, so a test can tell
// whether any of its code ran.
#include <cstdlib>

#include "platform/module/module_record.h"

namespace Probe {

struct Entry {
  static int Add(int a, int b) { return a + b; }
};

std::unique_ptr<Platform::ModuleRecord> Describe() {
  Platform::ModuleBuilder b("Probe", "0.1.0");
  b.Type<Entry>("Probe.Entry").Operation("Add", &Entry::Add);
  return b.Build();
}

}  // namespace Probe

__attribute__((constructor)) static void MarkLoaded() { ::setenv("TARSK_PROBE_MODULE_RAN", "1", 1); }

TARSK_MODULE(Probe::Describe)
