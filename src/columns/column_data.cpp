#include "columns/column_data.h"

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace varnel::col {

void* allocate_block(size_t bytes) {
  constexpr size_t kHuge = size_t{2} << 20;
  if (bytes < 2 * kHuge) return std::malloc(bytes == 0 ? 1 : bytes);
#if defined(__linux__)
  void* p = nullptr;
  if (posix_memalign(&p, kHuge, bytes) != 0) return nullptr;
  madvise(p, bytes - bytes % kHuge, MADV_HUGEPAGE);  // a hint: refused, the pages stay small
  return p;
#else
  return std::malloc(bytes);
#endif
}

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
