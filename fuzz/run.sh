#!/usr/bin/env bash
# Runs one fuzz harness against an ASan + UBSan build of the module with native coverage.
#
#   bash fuzz/run.sh text 600        # harness fuzz/fuzz_text.py for 600 seconds
#   bash fuzz/run.sh numbers 0 build-fuzz/findings/numbers/crash-...   # replay an input
#   bash fuzz/run.sh arrow 600       # the Arrow import (fuzz/fuzz_arrow.py, which also has a
#                                    # plain mode without atheris: see its docstring)
#
# Needs clang (Debian's clang package) and atheris (pip install '.[fuzz]'). The module is
# built by clang in build-fuzz with -fsanitize=address,undefined,fuzzer-no-link. Since the
# interpreter is not built with the sanitizers, their runtime is preloaded; a preloaded
# stock ASan runtime would swallow the coverage callbacks, so this links clang's ASan
# runtime and libFuzzer into one library (build-fuzz/asan_with_fuzzer.so), which atheris
# then uses in place of its own libFuzzer; PYTHONMALLOC=malloc lets it check the
# interpreter's objects as well. The corpus goes to build-fuzz/corpus/NAME and findings
# to build-fuzz/findings/NAME/.
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:?harness name: text, numbers, patterns or arrow}
seconds=${2:-600}
shift $(( $# >= 2 ? 2 : 1 ))

if [ ! -f build-fuzz/build.ninja ]; then
  CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_SANITIZE=ON \
    -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
fi
cmake --build build-fuzz

runtime=build-fuzz/asan_with_fuzzer.so
if [ ! -f "$runtime" ]; then
  rt=$(dirname "$(clang -print-file-name=libclang_rt.asan-x86_64.a)")
  work=$(mktemp -d)
  cp "$rt/libclang_rt.asan-x86_64.a" "$work/asan.a"
  # Drop the runtime's own coverage callbacks (libFuzzer provides them) and its
  # executable-only pre-init section.
  ar d "$work/asan.a" sanitizer_coverage_libcdep_new.cpp.o asan_preinit.cpp.o
  echo 'namespace __sanitizer { void InitializeCoverage(bool, const char*) {} }' > "$work/stub.cpp"
  clang++ -fPIC -shared -o "$runtime" "$work/stub.cpp" -Wl,--whole-archive "$work/asan.a" \
    "$rt/libclang_rt.asan_cxx-x86_64.a" "$rt/libclang_rt.fuzzer_no_main-x86_64.a" -Wl,--no-whole-archive \
    -lpthread -ldl -lrt -lm -lstdc++
  rm -rf "$work"
fi

mkdir -p "build-fuzz/corpus/$name" "build-fuzz/findings/$name"
[ $# -gt 0 ] || set -- "build-fuzz/corpus/$name"
PYTHONMALLOC=malloc LD_PRELOAD="$PWD/$runtime" ASAN_OPTIONS=detect_leaks=0:halt_on_error=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 PYTHONPATH="$PWD/build-fuzz${PYTHONPATH:+:$PYTHONPATH}" \
  python3 "fuzz/fuzz_$name.py" -max_total_time="$seconds" -max_len=512 -rss_limit_mb=4096 \
  -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$name/" "$@"
