// The byte shuffles of SSSE3 and SSE4.1 on x86-64. Wheels target the
// baseline (SSE2 only), so code that uses them is compiled for them with
// VARNEL_SHUFFLES and run where has_shuffles() says the processor has them
// (nearly every x86-64 processor in use).
//
// Elsewhere (ARM, and any build with VARNEL_NO_VECTORS, which CMake's
// VT_NO_VECTORS sets) VARNEL_X86_VECTORS stays undefined and the library
// compiles its plain path only: the word reader of fixed-width ISO texts and
// the byte-by-byte renderer. CI builds that way on x86-64 too and runs the
// tests on it.
#pragma once

#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64)) && !defined(VARNEL_NO_VECTORS)
#define VARNEL_X86_VECTORS 1  // the vector code of the library compiles here
#define VARNEL_SHUFFLES [[gnu::target("ssse3,sse4.1")]]

#include <emmintrin.h>
#include <smmintrin.h>
#include <tmmintrin.h>

namespace varnel {

inline bool has_shuffles() {
  static const bool yes = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
  return yes;
}

}  // namespace varnel
#endif
