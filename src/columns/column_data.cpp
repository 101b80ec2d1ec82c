#include "columns/column_data.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#if defined(__linux__)
#include <pthread.h>
#include <sys/mman.h>
#endif

namespace varnel::col {

// Under AddressSanitizer every block comes from malloc, which it watches: a
// mapped block has no red zones around it.
#if defined(__SANITIZE_ADDRESS__)
#define VARNEL_MAPPED_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNEL_MAPPED_BLOCKS 0
#endif
#endif
#if !defined(VARNEL_MAPPED_BLOCKS) && defined(__linux__)
#define VARNEL_MAPPED_BLOCKS 1
#endif

#if VARNEL_MAPPED_BLOCKS
namespace {

constexpr size_t kHuge = size_t{2} << 20;
constexpr size_t kLarge = 2 * kHuge;  // blocks from here on are mapped, and kept when freed

size_t mapped_size(size_t bytes) { return (bytes + kHuge - 1) / kHuge * kHuge; }

// Large blocks freed in the last few seconds, kept for the next call that
// needs one of about their size: a block written once already has its pages,
// and a fresh one asks the kernel for every page again.
class KeptBlocks {
 public:
  void* take(size_t mapped) {
    std::lock_guard<std::mutex> hold(lock_);
    drop_stale(std::chrono::steady_clock::now());
    size_t best = kKept;
    for (size_t k = 0; k < count_; ++k)
      if (kept_[k].mapped >= mapped && kept_[k].mapped - mapped <= mapped / 4 &&
          (best == kKept || kept_[k].mapped < kept_[best].mapped))
        best = k;
    if (best == kKept) return nullptr;
    Block b = kept_[best];
    kept_[best] = kept_[--count_];
    total_ -= b.mapped;
    if (b.mapped > mapped) munmap(static_cast<char*>(b.at) + mapped, b.mapped - mapped);
    return b.at;
  }

  void lock() { lock_.lock(); }
  void unlock() { lock_.unlock(); }

  // False when the block is not kept (the caller unmaps it).
  bool keep(void* at, size_t mapped) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> hold(lock_);
    drop_stale(now);
    if (count_ == kKept || total_ + mapped > kKeptBytes) return false;
    // The kernel may take the pages back while they wait (a later write then
    // gets fresh ones); until it does, they stay with the process.
#if defined(MADV_FREE)
    madvise(at, mapped, MADV_FREE);
#endif
    kept_[count_++] = {at, mapped, now};
    total_ += mapped;
    return true;
  }

 private:
  struct Block {
    void* at;
    size_t mapped;
    std::chrono::steady_clock::time_point since;
  };
  static constexpr size_t kKept = 4;
  static constexpr size_t kKeptBytes = size_t{1} << 30;
  static constexpr auto kKeptFor = std::chrono::seconds(10);

  void drop_stale(std::chrono::steady_clock::time_point now) {
    for (size_t k = 0; k < count_;) {
      if (now - kept_[k].since < kKeptFor) {
        ++k;
        continue;
      }
      munmap(kept_[k].at, kept_[k].mapped);
      total_ -= kept_[k].mapped;
      kept_[k] = kept_[--count_];
    }
  }

  std::mutex lock_;
  Block kept_[kKept]{};
  size_t count_ = 0, total_ = 0;
};

// Never destroyed: a column may outlive static destruction. A fork holds the
// list's lock across itself, so that a child forked while another thread
// kept or took a block does not find the lock held forever.
KeptBlocks& kept_blocks() {
  static KeptBlocks* blocks = [] {
    auto* b = new KeptBlocks;
    pthread_atfork([] { kept_blocks().lock(); }, [] { kept_blocks().unlock(); }, [] { kept_blocks().unlock(); });
    return b;
  }();
  return *blocks;
}

}  // namespace

void* allocate_block(size_t bytes) {
  if (bytes < kLarge) return std::malloc(bytes == 0 ? 1 : bytes);
  if (bytes > SIZE_MAX / 2) return nullptr;  // no such memory; and the sizes below must not wrap
  const size_t mapped = mapped_size(bytes);
  if (void* p = kept_blocks().take(mapped)) return p;
  // Aligned to 2 MiB, so that every whole 2 MiB of it may be a huge page.
  void* raw = mmap(nullptr, mapped + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw), aligned = (start + kHuge - 1) / kHuge * kHuge;
  if (aligned > start) munmap(raw, aligned - start);
  munmap(reinterpret_cast<void*>(aligned + mapped), start + kHuge - aligned);  // at least one page
  void* p = reinterpret_cast<void*>(aligned);
  madvise(p, mapped, MADV_HUGEPAGE);  // a hint: refused, the pages stay small
  return p;
}

void release_block(void* p, size_t bytes) {
  if (p == nullptr) return;
  if (bytes < kLarge) return std::free(p);
  const size_t mapped = mapped_size(bytes);
  if (!kept_blocks().keep(p, mapped)) munmap(p, mapped);
}
#else
void* allocate_block(size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }
void release_block(void* p, size_t) { std::free(p); }
#endif

namespace {

size_t value_width(ColumnKind kind) { return kind == ColumnKind::Bool ? 1 : 8; }

}  // namespace

std::shared_ptr<ColumnData> take_rows(const ColumnData& c, size_t start, ptrdiff_t step, size_t count) {
  auto out = std::shared_ptr<ColumnData>(new (std::nothrow) ColumnData);
  if (!out) return nullptr;
  out->kind = c.kind;
  out->zone = c.zone;
  out->length = count;
  out->large_offsets = c.large_offsets;
  const auto row = [&](size_t k) { return static_cast<size_t>(static_cast<ptrdiff_t>(start) + step * static_cast<ptrdiff_t>(k)); };

  size_t nulls = 0;
  if (c.null_count > 0) {
    if (!out->validity.allocate((count + 7) / 8)) return nullptr;
    std::memset(out->validity.as(), 0xFF, out->validity.size());
    for (size_t k = 0; k < count; ++k) {
      if (c.valid(row(k))) continue;
      out->validity.as<uint8_t>()[k >> 3] &= static_cast<uint8_t>(~(1u << (k & 7)));
      ++nulls;
    }
    if (nulls == 0) out->validity.reset();
  }
  out->null_count = nulls;

  if (c.kind != ColumnKind::Text) {
    const size_t w = value_width(c.kind);
    if (!out->values.allocate(count * w)) return nullptr;
    for (size_t k = 0; k < count; ++k) std::memcpy(out->values.as<char>() + k * w, c.values.as<char>() + row(k) * w, w);
    return out;
  }
  size_t bytes = 0;
  for (size_t k = 0; k < count; ++k) bytes += static_cast<size_t>(c.offset_at(row(k) + 1) - c.offset_at(row(k)));
  out->large_offsets = bytes > INT32_MAX;
  if (!out->values.allocate((count + 1) * (out->large_offsets ? 8 : 4)) || !out->data.allocate(bytes)) return nullptr;
  size_t at = 0;
  for (size_t k = 0; k < count; ++k) {
    if (out->large_offsets) out->values.as<int64_t>()[k] = static_cast<int64_t>(at);
    else out->values.as<int32_t>()[k] = static_cast<int32_t>(at);
    const int64_t from = c.offset_at(row(k)), n = c.offset_at(row(k) + 1) - from;
    std::memcpy(out->data.as<char>() + at, c.data.as<char>() + from, static_cast<size_t>(n));
    at += static_cast<size_t>(n);
  }
  if (out->large_offsets) out->values.as<int64_t>()[count] = static_cast<int64_t>(at);
  else out->values.as<int32_t>()[count] = static_cast<int32_t>(at);
  return out;
}

std::shared_ptr<ColumnData> null_rows(const ColumnData& c) {
  auto out = std::shared_ptr<ColumnData>(new (std::nothrow) ColumnData);
  if (!out || !out->values.allocate(c.length)) return nullptr;
  out->kind = ColumnKind::Bool;
  out->length = c.length;
  for (size_t i = 0; i < c.length; ++i) out->values.as<uint8_t>()[i] = c.valid(i) ? 0 : 1;
  return out;
}

}  // namespace varnel::col
