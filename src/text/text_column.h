// A list of texts produced one item at a time, for results with many items.
//
// A core function returns a TextColumn in place of a std::vector<std::string>;
// the binding layer then writes each item into one reusable buffer and builds
// its string object straight from it, so no per-item string is allocated. Any
// failure must be found before the column is returned: `write` cannot fail.
//
//   TextColumn c{n, max_bytes, true, [&](size_t i, char* out) { ...; return len; }};
//
// `write` may refer to the call's arguments (an IntList, a pattern text): the
// column is consumed before the call returns.
#pragma once

#include <cstddef>
#include <functional>

namespace varnel {

struct TextColumn {
  size_t count = 0;
  size_t max_item_bytes = 0;  // no item is longer
  bool ascii = false;         // every item is ASCII; otherwise items are UTF-8
  // Writes item `index` (0 <= index < count) into out, which has room for
  // max_item_bytes, and returns its length.
  std::function<size_t(size_t index, char* out)> write;
};

}  // namespace varnel
