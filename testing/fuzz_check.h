#pragma once
// Shared by the libFuzzer targets: a property that does not hold says which and aborts, so that
// libFuzzer keeps the input as a crash.
#include <cstdio>
#include <cstdlib>

namespace Testing {

[[noreturn]] inline void FuzzFail(const char* what) {
  std::fprintf(stderr, "fuzz property does not hold: %s\n", what);
  std::abort();
}

}  // namespace Testing
