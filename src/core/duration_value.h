// A signed length of time in milliseconds.
#pragma once

#include <cstdint>
#include <string>

namespace varnel {

struct Duration {
  int64_t ms;
};

// "VarnelDuration(milliseconds=-5)"
std::string repr(const Duration& d);

}  // namespace varnel
