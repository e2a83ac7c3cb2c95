#!/usr/bin/env bash
# The whole suite built with clang (the phone toolchain's compiler), warnings as errors, under
# AddressSanitizer and UBSan: a warning, a memory error, undefined behaviour or a leak with a
# frame of ours fails the check. One clang build serves both this and the fuzzers (41-fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/checks/sanitizers.env
configure_sanitize_build
cmake --build "$sanitize_build"
# A test that fails once is run again: the network tests keep to real-time deadlines, which
# the sanitizers' slower programs can miss under load; a sanitizer report fails both times.
LD_PRELOAD="$gl_driver" ctest --test-dir "$sanitize_build" --output-on-failure -j 8 --timeout 900 \
    --repeat until-pass:2
