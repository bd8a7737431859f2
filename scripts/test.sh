#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
source "$(dirname "$0")/common.sh"
install_missing
build -DQUIBEL_BUILD_BENCH=ON
# The fuzz targets must keep building: clang, with the fuzzer's coverage and
# the sanitizers in every library they reach.
cmake -S "$ROOT" -B "$BUILD-fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUIBEL_BUILD_FUZZ=ON -DQUIBEL_BUILD_UI=OFF -DQUIBEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD-fuzz" -j "$(nproc)"
cd "$BUILD"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
