#!/usr/bin/env bash
# The network message reader under libFuzzer (with AddressSanitizer and UBSan) for a
# bounded time, from the seed messages in tests/net/fuzz_seeds. A crash, a leak, a hang or
# a message that does not write back to its own bytes fails the check; the input that did it
# is left in build/net-fuzz/ (replay it: build/net-fuzz/message_fuzz FILE).
set -euo pipefail
cd "$(dirname "$0")/../.."
out=build/net-fuzz
seconds=${NET_FUZZ_SECONDS:-45}
mkdir -p "$out/corpus"
clang++-14 -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I. tests/net/message_fuzz.cpp packages/replication/wire.cpp packages/replication/messages.cpp \
    -o "$out/message_fuzz"
# The largest packet the game takes is a whole message: 4 header bytes and 65535 more.
"$out/message_fuzz" -max_total_time="$seconds" -max_len=65539 -timeout=10 -rss_limit_mb=1024 \
    -artifact_prefix="$out/" -print_final_stats=1 "$out/corpus" tests/net/fuzz_seeds 2>&1 |
    tail -n 12
