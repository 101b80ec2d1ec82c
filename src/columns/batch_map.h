// Applying one routine to the items of a list call (parse_batch,
// parse_format_batch, format_batch), a block of items at a time, in the order
// of checks those calls share:
//
//   parse_batch(["bad", 5], None)            -> the 5 is reported (not a str):
//                                               every item is converted before
//                                               any row's error counts
//   parse_batch(["bad", "x", "2024-01-01"])  -> "Invalid date input: bad": the
//                                               first failing row, in order
//
// Items are read once, in order, and rows are computed as they arrive: there
// is no pass over the items before the work, and no list of all of them.
// After a row fails nothing more is computed, but the remaining items are
// still read, so that a later item that cannot be converted is the error
// instead. A failing row's message is written at once: the text it quotes
// belongs to a block that the next one replaces. The reader hands out
// converted items: `next(block)` fills the
// front of `block` and returns how many (0 at the end, -1 when reading failed
// and the call stops); the sink takes each row's answer: `put(value)` (false
// stops the call).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/time_error.h"

namespace varnel {

enum class BatchEnd : uint8_t { Done, RowFailed, Stopped };

struct BatchOutcome {
  BatchEnd end = BatchEnd::Done;
  std::string message;  // RowFailed: the first failing row's error message
};

template <class In, class Reader, class Row, class Sink>
BatchOutcome map_batch(Reader& reader, Row& row, Sink& sink, std::span<In> block) {
  BatchOutcome out;
  for (;;) {
    const ptrdiff_t count = reader.next(block);
    if (count < 0) return BatchOutcome{BatchEnd::Stopped, {}};
    if (count == 0) return out;
    if (out.end == BatchEnd::RowFailed) continue;  // read only for the items' own errors
    for (ptrdiff_t i = 0; i < count; ++i) {
      auto r = row(block[static_cast<size_t>(i)]);
      if (!r) [[unlikely]] {
        out.end = BatchEnd::RowFailed;
        out.message = error_message(r.error());
        break;
      }
      if (!sink.put(*r)) [[unlikely]]
        return BatchOutcome{BatchEnd::Stopped, {}};
    }
  }
}

}  // namespace varnel
