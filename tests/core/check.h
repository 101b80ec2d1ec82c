// The core's C++ tests: a check that counts, and a list of named tests.
//
//   TEST_CASE(month_steps) {
//     const auto feb = add_months_to_date({2024, 1, 31}, 1);
//     CHECK(feb && feb->day == 29, "2024-01-31 + 1 month gives day %d", feb ? feb->day : 0);
//   }
//
// A failed check prints its file, line and printf-style message (the first
// 20 of them) and the run goes on; main() runs every test, or those whose
// name contains its argument, and exits non-zero when a check failed. The
// tests make tens of millions of checks in loops over the whole calendar
// and every clock change of every zone, so a check costs an increment and a
// branch until it fails.
#pragma once

#include <cstdio>
#include <vector>

namespace varnel::test {

inline int failures = 0;
inline long checks = 0;

struct Case {
  const char* name;
  void (*run)();
};

inline std::vector<Case>& cases() {
  static std::vector<Case> all;
  return all;
}

struct Register {
  Register(const char* name, void (*run)()) { cases().push_back({name, run}); }
};

}  // namespace varnel::test

#define CHECK(cond, ...)                                        \
  do {                                                          \
    ++::varnel::test::checks;                                   \
    if (!(cond)) {                                              \
      if (++::varnel::test::failures <= 20) {                   \
        std::fprintf(stderr, "%s:%d: ", __FILE__, __LINE__);   \
        std::fprintf(stderr, __VA_ARGS__);                      \
        std::fputc('\n', stderr);                               \
      }                                                         \
    }                                                           \
  } while (0)

#define TEST_CASE(name)                                                            \
  static void test_##name();                                                       \
  static const ::varnel::test::Register register_##name(#name, test_##name);       \
  static void test_##name()
