#!/usr/bin/env bash
# no_fused_multiply_add.sh [--expect-fused] OBJDUMP FILE...: fails when the machine code in
# FILE (programs, libraries, objects) has a fused multiply-add instruction, x86-64's FMA3 /
# FMA4 or ARM64's scalar and vector forms. One fused where another CPU rounds twice is enough
# for a replayed drive to end elsewhere. It also fails when a file holds no float multiply at
# all, since then nothing was really looked at. With --expect-fused it passes only if every
# file has one (the check checked).
set -euo pipefail
expect_fused=0
[ "$1" = --expect-fused ] && { expect_fused=1; shift; }
objdump=$1
shift
fused='[[:space:]](v?f(n?m(add|sub)|maddsub|msubadd)(132|213|231)?[ps][sd]|fmadd|fmsub|fnmadd|fnmsub|fmla|fmls|fmlal2?|fmlsl2?)[[:space:]]'
multiply='[[:space:]](v?mul[ps][sd]|fmul)[[:space:]]'
status=0
for file in "$@"; do
    listing=$(mktemp)
    "$objdump" -d --no-show-raw-insn -C "$file" >"$listing"
    if [ $expect_fused = 1 ]; then
        grep -Eq "$fused" "$listing" || { echo "$file: no fused multiply-add found" >&2; status=1; }
        rm -f "$listing"
        continue
    fi
    if ! grep -Eq "$multiply" "$listing"; then
        echo "$file: no float multiply in its disassembly" >&2
        status=1
    fi
    # The functions holding one, by name, and how many there are.
    found=$(awk -v re="$fused" '/^[0-9a-f]+ <.*>:$/ { fn = $0 } $0 ~ re { n[fn]++ }
        END { for (f in n) print n[f], f }' "$listing" | sort -rn)
    if [ -n "$found" ]; then
        echo "$file: fused multiply-adds in $(wc -l <<<"$found") functions:" >&2
        head -20 <<<"$found" >&2
        status=1
    fi
    rm -f "$listing"
done
exit $status
