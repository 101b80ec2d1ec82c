/*
 * Renders a Duration as text showing its signed millisecond count.
 */
#include "core/duration_value.h"

namespace varnel {

std::string repr(const Duration& d) {
  return "VarnelDuration(milliseconds=" + std::to_string(d.ms) + ")";
}

}  // namespace varnel
