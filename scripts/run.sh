#!/usr/bin/env bash
# Builds the suite in release form and lists the programs, libraries and benchmarks it built.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
echo "Built:"
find build -type f \( -perm -u+x -o -name '*.so' -o -name '*.a' \) \
  ! -path '*/CMakeFiles/*' ! -name '*.sh' -printf '  %P\n' | sort
