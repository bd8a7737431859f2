#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
#   scripts/test.sh             the suite, the benchmarks and fuzz targets built
#   scripts/test.sh --sanitize  the suite built with ASan and UBSan
source "$(dirname "$0")/common.sh"
install_missing
if [ "${1:-}" = "--sanitize" ]; then
  build -DQUIBEL_SANITIZE=ON
  cd "$BUILD"
  # Leaks inside the system's Qt and font libraries are theirs, not ours.
  export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
  exit
fi
build -DQUIBEL_BUILD_BENCH=ON
# The fuzz targets must keep building: clang, with the fuzzer's coverage and
# the sanitizers in every library they reach.
cmake -S "$ROOT" -B "$BUILD-fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUIBEL_BUILD_FUZZ=ON -DQUIBEL_BUILD_UI=OFF -DQUIBEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD-fuzz" -j "$(nproc)"
cd "$BUILD"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
