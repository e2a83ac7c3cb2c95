#!/usr/bin/env bash
# libFuzzer on the scene loader (every game component type), scripted input, the settings
# file, the audio decoders, the picture decoder, the OBJ reader, links.json and the touch
# layouts (touch_controls.json), each for a
# bounded time from a seed corpus of the repository's own files. A crash fails the check and leaves its input in build/fuzz-crashes/;
# fix it and keep the input in tests/fuzz/regressions/<target>/ (the ordinary suite replays
# those). THROTTLE_FUZZ_SECONDS sets the time per target (default 30).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/checks/sanitizers.env
seconds=${THROTTLE_FUZZ_SECONDS:-30}
configure_sanitize_build
targets=(scene_loader input_script settings audio texture obj links touch_layout)
cmake --build "$sanitize_build" --target "${targets[@]/#/fuzz_}"

declare -A seeds=(
    [scene_loader]="content/scenes content/prefabs tests/scenes/scenes tests/scenes/level"
    [input_script]="tests/drives tests/vehicle/drives tests/scenes/level"
    [settings]="tests/fuzz/corpus/settings"
    [audio]="content/audio tests/scenes/audio"
    [texture]="content/textures tests/scenes/textures"
    [obj]="content/models tests/scenes/models"
    [links]="content"
    [touch_layout]="content/touch_controls.json tests/fuzz/corpus/touch_layout"
)
declare -A patterns=([scene_loader]="*.json" [input_script]="*.jsonl" [settings]="*.json" [audio]="*"
                     [texture]="*.png" [obj]="*.obj" [links]="links.json" [touch_layout]="*.json")
crashes=build/fuzz-crashes
mkdir -p "$crashes"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fuzz() {  # target: runs one fuzzer from its seeds; its log in $work, status in $work/$target.status
    local target=$1 corpus="$work/$1" log="$work/$1.log" dir status=0
    mkdir -p "$corpus"
    for dir in ${seeds[$target]} "tests/fuzz/regressions/$target"; do
        [ -e "$dir" ] || continue  # a folder, or one file
        find "$dir" -maxdepth 1 -type f -name "${patterns[$target]}" -exec cp {} "$corpus/" \;
    done
    local dict=()
    [ -f "tests/fuzz/$target.dict" ] && dict=(-dict="tests/fuzz/$target.dict")
    "$sanitize_build/tests/fuzz_$target" "$corpus" "${dict[@]}" -max_total_time="$seconds" \
        -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$crashes/$target-" >"$log" 2>&1 || status=$?
    echo "$status" >"$work/$target.status"
}

# Each fuzzer runs on one core: as many at once as there are cores, reported in the list's order.
cores=$(nproc)
running=0
for target in "${targets[@]}"; do
    fuzz "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$cores" ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait
status=0
for target in "${targets[@]}"; do
    if [ "$(cat "$work/$target.status")" = 0 ]; then
        echo "41-fuzz: $target: $(grep -E '^Done [0-9]+ runs' "$work/$target.log" | tail -1)"
    else
        echo "41-fuzz: $target found a fault (its input is in $crashes):" >&2
        tail -40 "$work/$target.log" >&2
        status=1
    fi
done
exit $status
