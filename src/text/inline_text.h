// A short ASCII text held by value.
//
// Results such as ISO texts and relative phrases are written into one of
// these on the stack; the binding layer copies the bytes straight into a new
// str, so no heap string is made on the way:
//
//   AsciiText t;  t.size = write_something(t.data);  return t;
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace varnel {

struct AsciiText {
  static constexpr size_t kCapacity = 48;
  uint8_t size = 0;
  char data[kCapacity];

  std::string_view view() const { return {data, size}; }
};

// A text of any length that stays on the stack up to kCapacity bytes; a
// longer one is kept in `heap`. `ascii` tells that every byte is below 0x80
// (otherwise the bytes are UTF-8).
struct InlineText {
  static constexpr size_t kCapacity = 160;
  size_t size = 0;
  bool ascii = true;
  bool on_heap = false;
  char data[kCapacity];
  std::string heap;

  // Made in place as a result (Result's in-place value-initialises): `data`
  // is left as it is, only the first `size` bytes are ever read.
  InlineText() {}

  std::string_view view() const { return on_heap ? std::string_view(heap) : std::string_view(data, size); }
};

}  // namespace varnel
