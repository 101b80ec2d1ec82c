#include "columns/column_run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace varnel::col {
namespace {

constexpr size_t kNoRow = SIZE_MAX;

// State shared by the threads of one run.
class Run {
 public:
  Run(const RunPlan& plan, const Kernel& kernel)
      : plan_(plan), kernel_(kernel), units_((plan.length + plan.unit_rows - 1) / plan.unit_rows) {}

  // Takes units until none is left or the run stops. Returns when done.
  void work(bool caller) {
    auto last_poll = std::chrono::steady_clock::now();
    for (;;) {
      if (stop_.load(std::memory_order_relaxed)) return;
      const size_t u = next_.fetch_add(1, std::memory_order_relaxed);
      if (u >= units_) return;
      const size_t begin = u * plan_.unit_rows;
      // A unit wholly after a known failure cannot hold the first one.
      if (begin > first_row_.load(std::memory_order_acquire)) return;
      const size_t end = std::min(plan_.length, begin + plan_.unit_rows);
      try {
        record(kernel_(begin, end));
      } catch (const std::bad_alloc&) {
        out_of_memory_.store(true);
        stop_.store(true);
        return;
      } catch (...) {
        // Kernels report errors as values; anything else is treated as a
        // failed allocation rather than let it end the process.
        out_of_memory_.store(true);
        stop_.store(true);
        return;
      }
      if (caller && plan_.poll) {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_poll >= plan_.poll_interval) {
          last_poll = now;
          if (!plan_.poll()) cancel();
        }
      }
    }
  }

  // The calling thread, once it has no unit left: waits for the workers,
  // asking the caller at every interval.
  void wait_for_workers() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (active_ > 0) {
      if (plan_.poll) {
        if (done_.wait_for(lock, plan_.poll_interval, [&] { return active_ == 0; })) break;
        lock.unlock();
        const bool go_on = plan_.poll();
        lock.lock();
        if (!go_on) cancel();
      } else {
        done_.wait(lock, [&] { return active_ == 0; });
      }
    }
  }

  void worker_started() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++active_;
  }
  void worker_finished() {
    std::lock_guard<std::mutex> lock(mutex_);
    --active_;
    done_.notify_all();
  }

  RunResult result() const {
    RunResult r;
    r.nulls = nulls_.load();
    if (out_of_memory_.load()) {
      r.status = RunStatus::OutOfMemory;
    } else if (cancelled_.load()) {
      r.status = RunStatus::Cancelled;
    } else if (first_row_.load() != kNoRow) {
      r.status = RunStatus::RowFailed;
      r.row = first_row_.load();
      r.error = first_error_;
    }
    return r;
  }

 private:
  void cancel() {
    cancelled_.store(true);
    stop_.store(true);
  }

  void record(const UnitOutcome& o) {
    nulls_.fetch_add(o.nulls, std::memory_order_relaxed);
    if (!o.failed) return;
    std::lock_guard<std::mutex> lock(error_mutex_);
    if (o.row < first_row_.load()) {
      first_error_ = o.error;
      first_row_.store(o.row, std::memory_order_release);
    }
  }

  const RunPlan& plan_;
  const Kernel& kernel_;
  const size_t units_;
  std::atomic<size_t> next_{0};
  std::atomic<size_t> nulls_{0};
  std::atomic<size_t> first_row_{kNoRow};
  std::atomic<bool> stop_{false}, cancelled_{false}, out_of_memory_{false};
  std::mutex error_mutex_;
  TimeError first_error_{ErrorKind::ArithmeticOverflow};
  std::mutex mutex_;
  std::condition_variable done_;
  unsigned active_ = 0;
};

}  // namespace

RunResult run_units(const RunPlan& plan, const Kernel& kernel) {
  Run run(plan, kernel);
  const size_t units = (plan.length + plan.unit_rows - 1) / plan.unit_rows;
  const unsigned helpers = static_cast<unsigned>(std::min<size_t>(plan.threads, units == 0 ? 1 : units)) - 1;
  std::vector<std::thread> workers;
  try {
    workers.reserve(helpers);
    for (unsigned i = 0; i < helpers; ++i) {
      run.worker_started();
      try {
        workers.emplace_back([&run] {
          run.work(false);
          run.worker_finished();
        });
      } catch (...) {
        run.worker_finished();  // no thread to be had: the others share its units
        break;
      }
    }
  } catch (...) {
    // No room for the thread list: the calling thread does all the work.
  }
  run.work(true);
  run.wait_for_workers();
  for (std::thread& t : workers) t.join();
  return run.result();
}

unsigned available_cpus() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
#endif
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

}  // namespace varnel::col
