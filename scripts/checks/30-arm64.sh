#!/usr/bin/env bash
# The ARM64 build (a phone's CPU) under qemu-user: every headless test, and a drive that
# replays to the same end as on x86-64.
set -euo pipefail
exec "$(dirname "$0")/../../tools/cross-arm64"
