// The core's C++ tests below the binding: the calendar, the zone lookups,
// the resolver and the fixed-width ISO readers, one file each. Run by
// .ci/run; exits non-zero on failure.
//
//   cmake -S . -B build-core -G Ninja -DVT_CORE_TESTS=ON && cmake --build build-core
//   build-core/varneltime_core_tests             every test
//   build-core/varneltime_core_tests resolver    those whose name contains "resolver"
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "check.h"

int main(int argc, char** argv) {
  using namespace varnel::test;
  const char* only = argc > 1 ? argv[1] : nullptr;
  int run = 0;
  for (const Case& c : cases()) {
    if (only != nullptr && std::strstr(c.name, only) == nullptr) continue;
    c.run();
    ++run;
  }
  std::printf("core tests: %d tests, %ld checks, %d failures\n", run, checks, failures);
  return failures == 0 && run > 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
