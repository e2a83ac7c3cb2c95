#!/usr/bin/env bash
# The whole suite built with clang, the compiler of the phone toolchain, warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/../.."
CC=clang CXX=clang++ cmake -S . -B build/clang -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTHROTTLE_WERROR=ON >/dev/null
cmake --build build/clang
ctest --test-dir build/clang --output-on-failure -j 8 --timeout 300
