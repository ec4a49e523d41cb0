#!/usr/bin/env bash
# Builds the suite twice (release with GCC; AddressSanitizer + UndefinedBehaviorSanitizer
# with clang, which also builds the fuzz targets) and runs every test in both; builds the
# Release type too (not tested), so each of them stays free of warnings, which are errors here.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILOX_WERROR=ON
cmake --build build -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUILOX_SANITIZE=ON -DQUILOX_FUZZ=ON -DQUILOX_BENCHMARKS=OFF -DQUILOX_WERROR=ON
cmake --build build-asan -j "$jobs"

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILOX_WERROR=ON
cmake --build build-release -j "$jobs"

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build -j "$jobs" --output-on-failure
ctest --test-dir build-asan -j "$jobs" --output-on-failure
