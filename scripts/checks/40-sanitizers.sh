#!/usr/bin/env bash
# The whole suite built with clang under AddressSanitizer and UBSan: a memory error, undefined
# behaviour or a leak with a frame of ours fails the check.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/checks/sanitizers.env
configure_sanitize_build
cmake --build "$sanitize_build"
LD_PRELOAD="$gl_driver" ctest --test-dir "$sanitize_build" --output-on-failure -j 8 --timeout 900
