#!/usr/bin/env bash
# Writes docs/levels/README.md: one line per level with its vehicle, the rule that ends it,
# the length of its road and its best time by the playthroughs (tests/drives), beside the
# pictures tools/level_pictures.sh takes. Nothing in it is typed by hand: the vehicle is
# the prefab the scene drives, the rule comes from the level's description
# (tools/levels), the length from the level tool's centre line (`gen_levels --lengths`;
# a level made by hand: start, checkpoints and goal in a line), and the best time from
# replaying each of the level's drives headless with a settings folder of its own: the
# finish time its ghost run stores, or, for a level that ends another way (a win zone, a
# rival), the game time at which it asks for the next scene.
#
#   tools/levels_readme.sh [BUILD_DIR]     (default build/dev; needs jq)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/dev}"
runner="$build/app/throttle-headless"
[ -x "$runner" ] || runner="$build/app/throttle"
gen="$build/tools/gen_levels"
out="$root/docs/levels"
drives="$root/tests/drives/drives.json"
for tool in "$runner" "$gen"; do
    [ -x "$tool" ] || { echo "levels_readme: no $tool (build first)" >&2; exit 1; }
done
command -v jq >/dev/null || { echo "levels_readme: needs jq (scripts/packages/pictures.list)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mapfile -t scenes < <(jq -r '.scenes[] | sub("^scenes/"; "") | sub("\\.json$"; "")' "$root/content/build.json")
"$gen" --lengths "$root/tools/levels" >"$work/lengths"

index_of() {
    local i
    for i in "${!scenes[@]}"; do [ "${scenes[$i]}" = "$1" ] && { echo "$i"; return; }; done
}

vehicle_of() {
    case "$(grep -o '"prefab": "prefabs/[A-Za-z_]*\.json"' "$root/content/scenes/$1.json" | head -1)" in
        *motorbike.json*) echo "motorbike" ;;
        *pickup_car.json*) echo "pickup" ;;
        *keyboardCar.json*) echo "keyboard car" ;;
        *car.json*) echo "pedal car" ;;
        *) echo "?" ;;
    esac
}

rule_of() {
    local d="$root/tools/levels/$1.json"
    if [ ! -f "$d" ]; then
        jq -r 'if any(.objects[]; .name == "Goal") then "reach the goal" else "?" end' \
            "$root/content/scenes/$1.json"
        return
    fi
    jq -r '
        ([.track[]? | .finish? // empty] | first // "") as $finish
        | (if .rules.rival then "beat the \(.rules.rival.label // "rival" | ascii_downcase) to the finish"
           elif $finish == "goal" then "reach the goal"
           else "reach the win zone" end)
          + (if .rules.countdown then
                (if .rules.countdown.time then " in \(.rules.countdown.time) s" else " against the clock" end)
             else "" end)
          + (if .rules.health then " while health drains" else "" end)
          + (if any(.track[]?; has("pickup")) then ", pickups on the way" else "" end)' "$d"
}

length_of() {
    local metres
    metres=$(awk -v n="$1" -F'\t' '$1 == n { print $2 }' "$work/lengths")
    if [ -z "$metres" ]; then
        # Made by hand: from the car's start through the checkpoints to the goal.
        metres=$(jq -r '
            [(.objects[] | select(.name == "Car") | .position),
             (.objects[] | select(.name == "Checkpoints") | .children[].position),
             (.objects[] | select(.name == "Goal") | .position)]
            | [range(1; length) as $i | [.[$i - 1], .[$i]]
               | ((.[1][0] - .[0][0]) * (.[1][0] - .[0][0]) + (.[1][2] - .[0][2]) * (.[1][2] - .[0][2]))
               | sqrt] | add // 0 | round' "$root/content/scenes/$1.json")
    fi
    echo "$metres"
}

# The finish time of one drive (seconds of game time), or nothing if it never ends the level.
finish_of() {
    local level=$1 entry=$2 dir="$work/run" start input dt frames
    rm -rf "$dir" && mkdir -p "$dir" && echo '{}' >"$dir/settings.json"
    start=$(echo "$entry" | jq -r .start) input=$(echo "$entry" | jq -r .input)
    dt=$(echo "$entry" | jq -r .dt) frames=$(echo "$entry" | jq -r .frames)
    "$runner" --headless --scene "$(index_of "$start")" --dt "$dt" --frames "$frames" \
        --input "$root/tests/drives/$input" --settings "$dir/settings.json" \
        --trace "$dir/trace.jsonl" >/dev/null 2>&1 || return 0
    if [ -f "$dir/ghost-$level.json" ]; then
        jq -r .seconds "$dir/ghost-$level.json"
    else
        jq -r 'select(.event == "scene_load_request" and .mode == "single" and .frame > 0) | .time' \
            "$dir/trace.jsonl" | head -1
    fi
}

best_of() {
    local level=$1 best="" how="" entry t by
    while IFS= read -r entry; do
        t=$(finish_of "$level" "$entry")
        [ -n "$t" ] || continue
        by=$(echo "$entry" | jq -r '"by \(.by) at \(1 / .dt | round) Hz"')
        if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then
            best=$t how=$by
        fi
    done < <(jq -c --arg l "$level" '.drives[] | select(.level == $l and .start == $l)' "$drives")
    [ -n "$best" ] && printf '%.2f s (%s)' "$best" "$how" || echo "none"
}

{
    echo "# The levels at a glance"
    echo
    echo "Each level at its start and halfway through its playthrough (tests/drives), drawn by"
    echo "the window build at the medium quality level (\`tools/level_pictures.sh\`), with its"
    echo "vehicle, the rule that ends it, the length of its road and its best time by the"
    echo "recorded playthroughs (\`tools/levels_readme.sh\`: each drive replayed headless; the"
    echo "finish its ghost run stores, or when it asks for the next scene). Run both again"
    echo "after changing a level."
    echo
    echo "| level | vehicle | rule | road | best time | start | mid-drive |"
    echo "|---|---|---|---|---|---|---|"
    for level in "${scenes[@]}"; do
        [ -f "$out/$level-start.png" ] || continue
        title=$(grep -o '"levelTitle": *"[^"]*"' "$root/content/scenes/$level.json" | head -1 |
            cut -d'"' -f4 || true)
        echo "| ${title:-$level} | $(vehicle_of "$level") | $(rule_of "$level") |" \
            "$(length_of "$level") m | $(best_of "$level") |" \
            "![]($level-start.png) | ![]($level-mid.png) |"
    done
} >"$out/README.md"
echo "levels_readme: wrote $out/README.md"
