// The system real-time clock, in whole milliseconds since the epoch (the
// sub-millisecond rest is dropped toward the earlier instant).
#pragma once

#include <cstdint>
#include <ctime>

#include "calendar/civil.h"

namespace varnel {

inline int64_t clock_now_ms() {
  timespec ts{};
#if defined(_WIN32)
  timespec_get(&ts, TIME_UTC);  // the Windows C runtime has no clock_gettime
#else
  clock_gettime(CLOCK_REALTIME, &ts);
#endif
  return static_cast<int64_t>(ts.tv_sec) * kMsPerSecond + floor_div(ts.tv_nsec, 1000000);
}

}  // namespace varnel
