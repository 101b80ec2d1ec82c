// The driver of column work: cuts rows [0, n) into units of a few thousand
// rows and runs a kernel over them on several threads.
//
//   rows 0..9999, unit_rows 4096, 2 threads:
//     units [0, 4096) [4096, 8192) [8192, 10000), taken in order by the
//     calling thread and one worker.
//
// Rules that make the answer the same for every thread count:
//   * a kernel reports the first failing row of its unit; the run keeps the
//     failure with the smallest row, whatever thread met it, and no longer
//     starts units that lie wholly after it;
//   * units start at multiples of 64 rows, so no two threads write to the
//     same byte of an output bitmap.
// The calling thread works too and, every `poll_interval` at most, asks the
// caller whether to go on (the binding checks for Ctrl-C there); a "no"
// stops every thread after its current unit.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/time_error.h"

namespace varnel::col {

// What one unit reports.
struct UnitOutcome {
  size_t nulls = 0;     // rows the unit left null
  bool failed = false;  // a row failed (errors="raise"); `row` and `error` tell which
  size_t row = 0;
  TimeError error{ErrorKind::ArithmeticOverflow};

  static UnitOutcome failure(size_t row, const TimeError& e) {
    UnitOutcome o;
    o.failed = true;
    o.row = row;
    o.error = e;
    return o;
  }
};

enum class RunStatus : uint8_t { Done, RowFailed, Cancelled, OutOfMemory };

struct RunResult {
  RunStatus status = RunStatus::Done;
  size_t nulls = 0;
  size_t row = 0;  // RowFailed: the first failing row
  TimeError error{ErrorKind::ArithmeticOverflow};
};

// What a failing row becomes: the call fails with it, or the row is null.
enum class OnError : uint8_t { Raise, Null };

// Asked on the calling thread between units; false stops the run.
using Poll = std::function<bool()>;

struct RunPlan {
  size_t length = 0;
  unsigned threads = 1;
  size_t unit_rows = 4096;  // a multiple of 64
  Poll poll;                // empty: never asked
  std::chrono::milliseconds poll_interval{20};
};

// Rows [begin, end) of one unit.
using Kernel = std::function<UnitOutcome(size_t begin, size_t end)>;

RunResult run_units(const RunPlan& plan, const Kernel& kernel);

// The number of threads `threads=None` means: the CPUs this process may run on.
unsigned available_cpus();

}  // namespace varnel::col
