#!/usr/bin/env bash
# Pictures of every level for review: the level at its start and mid-drive, drawn by the
# window build (SDL's off-screen driver, or a display when DISPLAY is set) at the medium
# quality level while the level's playthrough by keys (tests/drives) replays; the drives on
# the pedals touch them where a 1280x720 screen has them, so they would miss at this size.
# Writes docs/levels/NAME-start.png and NAME-mid.png, shrunk to a palette by pngquant when
# it is installed (scripts/packages/pictures.list), then docs/levels/README.md with
# tools/levels_readme.sh.
#
#   tools/level_pictures.sh [BUILD_DIR] [LEVEL...]     (default build/dev, every level)
#   LEVEL_PICTURES_JOBS=N runs N levels at a time (default 3).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/dev}"
shift || true
exe="$build/app/throttle"
out="$root/docs/levels"
drives="$root/tests/drives/drives.json"
[ -x "$exe" ] || { echo "level_pictures: no $exe (build first)" >&2; exit 1; }
mkdir -p "$out"
[ -n "${DISPLAY:-}" ] || export SDL_VIDEODRIVER=offscreen
settings="$(mktemp)"
trap 'rm -f "$settings"' EXIT
echo '{"optionvalu": 1}' >"$settings"

mapfile -t scenes < <(grep -o '"scenes/[^"]*\.json"' "$root/content/build.json" | sed 's|"scenes/||; s|\.json"||')

# The manifest line of the drive by keys that starts in the level it drives.
drive_of() {
    { grep -F "\"start\":\"$1\",\"level\":\"$1\"" "$drives" | grep -F '"by":"keys"' || true; } |
        head -1
}
field() { echo "$1" | grep -o "\"$2\":\"*[^\",}]*" | sed 's/.*:"*//'; }

picture() {
    local level=$1 index=$2 entry input dt frames first mid
    entry=$(drive_of "$level")
    input=$(field "$entry" input) dt=$(field "$entry" dt) frames=$(field "$entry" frames)
    first=$(awk -v dt="$dt" 'BEGIN { printf "%d", 0.75 / dt }')
    mid=$(((frames - 30) / 2))
    rm -f "$out/$level-start.png" "$out/$level-mid.png"  # a screenshot never replaces a file
    if "$exe" --scene "$index" --dt "$dt" --frames $((mid + 1)) --size 480x270 --no-vsync \
        --settings "$settings" --input "$root/tests/drives/$input" \
        --screenshot "$first:$out/$level-start.png" --screenshot "$mid:$out/$level-mid.png" \
        >/dev/null 2>&1 && [ -f "$out/$level-mid.png" ]; then
        if command -v pngquant >/dev/null; then
            for f in "$out/$level-start.png" "$out/$level-mid.png"; do
                pngquant --force --skip-if-larger --quality 60-90 --speed 3 --output "$f" "$f" || true
            done
        fi
        echo "pictures of $level"
    else
        echo "level_pictures: $level did not run" >&2
    fi
}
export -f picture drive_of field
export exe out drives settings root

# The levels (asked for, or every one with a drive), in build order, three at a time.
jobs=()
for i in "${!scenes[@]}"; do
    level=${scenes[$i]}
    if [ $# -gt 0 ]; then printf '%s\n' "$@" | grep -qxF -- "$level" || continue; fi
    if [ -n "$(drive_of "$level")" ]; then jobs+=("$level $i"); fi
done
[ ${#jobs[@]} -gt 0 ] || { echo "level_pictures: no level with a drive by keys" >&2; exit 1; }
echo "level_pictures: ${#jobs[@]} levels, ${LEVEL_PICTURES_JOBS:-3} at a time"
printf '%s\n' "${jobs[@]}" | xargs -P "${LEVEL_PICTURES_JOBS:-3}" -L 1 bash -c 'picture "$0" "$1"'

# The table beside the pictures: vehicle, rule, road and best time of each level.
"$root/tools/levels_readme.sh" "$build"
