// Marks a point that control cannot reach, such as the end of a switch that
// has a case for every enumerator: the compiler then drops the jump table's
// range check and the fall-through path.
#pragma once

namespace varnel {

[[noreturn]] inline void unreachable() {
#if defined(__GNUC__)
  __builtin_unreachable();
#elif defined(_MSC_VER)
  __assume(0);
#endif
}

}  // namespace varnel
