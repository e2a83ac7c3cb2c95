#!/usr/bin/env bash
# Pictures and frame times of the game's look, on the software renderer with no screen.
#
#   tools/look.sh shots GAME CONTENT OUTDIR   level "1" and the showroom at 1280x720 and
#                                             2400x1080, as OUTDIR/<scene>-<size>.png
#   tools/look.sh bench GAME CONTENT          milliseconds a frame of level "1" at 1280x720
#                                             at every quality level, one line each
#   tools/look.sh effects GAME CONTENT OUTDIR the tyre effects and the splash at 1280x720,
#                                             from the test drives, as OUTDIR/<effect>.png
#   tools/look.sh wheels GAME CONTENT OUTDIR  each vehicle from the side, driving off with
#                                             its wheels turned right, two frames apart, as
#                                             OUTDIR/<vehicle>-<frame>.png, and level "1"
#                                             in a bend of its drive
#
# GAME is the built game (build/dev/app/throttle), CONTENT its content folder. Runs under
# SDL's off-screen driver, or under xvfb-run when LOOK_XVFB=1.
set -euo pipefail

mode=${1:?shots or bench}
game=${2:?the game binary}
content=${3:?the content folder}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {
    if [[ ${LOOK_XVFB:-0} == 1 ]]; then
        xvfb-run -a -s "-screen 0 2400x1080x24" "$game" "$@"
    else
        SDL_VIDEODRIVER=offscreen "$game" "$@"
    fi
}

# A content folder that is CONTENT but for quality.json, which holds only level $1: with a
# single level the game keeps it whatever the frame time.
one_level() {
    local dir=$work/content-$1
    mkdir -p "$dir"
    for f in "$content"/*; do
        [[ $(basename "$f") == quality.json ]] || ln -s "$(realpath "$f")" "$dir/"
    done
    python3 - "$content/quality.json" "$1" > "$dir/quality.json" <<'PY'
import json, sys
q = json.load(open(sys.argv[1]))
q["levels"] = [q["levels"][int(sys.argv[2])]]
q["default"] = 0
print(json.dumps(q))
PY
    echo "$dir"
}

# A scene's number in the build list (--scene takes a number for a name that is one).
index_of() {
    python3 -c "import json,sys
b = json.load(open(sys.argv[1]))['scenes']
print([s.rsplit('/', 1)[-1][:-5] for s in b].index(sys.argv[2]))" "$content/build.json" "$1"
}

levels=$(python3 -c "import json,sys; print(len(json.load(open(sys.argv[1]))['levels']))" \
         "$content/quality.json")

case $mode in
shots)
    out=${4:?the folder for the pictures}
    mkdir -p "$out"
    top=$((levels - 1))
    dir=$(one_level $top)  # the best level, as a player on a good phone sees it
    for size in 1280x720 2400x1080; do
        # Level "1" after the countdown, and the showroom once its camera has settled.
        for shot in "1:190" "Showroom:90"; do
            scene=${shot%%:*} frame=${shot##*:}
            file=$out/$(echo "$scene" | tr 'A-Z' 'a-z')-$size.png
            rm -f "$file"
            run --scene "$(index_of "$scene")" --content "$dir" --settings "$work/settings.json" \
                --size "$size" --dt 0.0166667 --frames $((frame + 1)) \
                --screenshot "$frame:$file" > "$work/log" 2>&1 ||
                { cat "$work/log"; exit 1; }
            echo "$file"
        done
    done
    ;;
bench)
    # The time of 400 more frames, so loading and the first frames do not count.
    for ((l = 0; l < levels; ++l)); do
        dir=$(one_level $l)
        name=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['levels'][0]['name'])" "$dir/quality.json")
        t() {
            local s e
            s=$(date +%s.%N)
            run --scene "$(index_of 1)" --content "$dir" --settings "$work/settings.json" --size 1280x720 \
                --dt 0.0166667 --frames "$1" > "$work/log" 2>&1 || { cat "$work/log"; exit 1; }
            e=$(date +%s.%N)
            echo "$e - $s" | bc
        }
        short=$(t 100) long=$(t 500)
        echo "$name $(echo "($long - $short) * 1000 / 400" | bc -l | xargs printf '%.2f') ms"
    done
    ;;
effects)
    out=${4:?the folder for the pictures}
    mkdir -p "$out"
    dir=$(one_level $((levels - 1)))
    here=$(dirname "$0")/..
    # The keyboard car's hand-brake skid on the proving ground, the pedal car's swerve off
    # level "1" and the splash as it meets the lake.
    for shot in "Proving Ground:keyboard-car:585:skid" "1:level1-death:510:swerve" \
                "1:level1-death:564:splash"; do
        IFS=: read -r scene drive frame name <<< "$shot"
        file=$out/$name.png
        rm -f "$file"
        run --scene "$(index_of "$scene")" --content "$dir" --settings "$work/settings.json" \
            --size 1280x720 --dt 0.0166667 --frames $((frame + 1)) \
            --input "$here/tests/drives/$drive.jsonl" --screenshot "$frame:$file" \
            > "$work/log" 2>&1 || { cat "$work/log"; exit 1; }
        echo "$file"
    done
    ;;
wheels)
    out=${4:?the folder for the pictures}
    mkdir -p "$out"
    here=$(dirname "$(realpath "$0")")/look
    dir=$(one_level $((levels - 1)))
    for vehicle in car keyboard bike; do
        run --scene-file "$here/wheels-$vehicle.json" --content "$dir" --settings "$work/settings.json" \
            --size 1280x720 --dt 0.0166667 --frames 80 --input "$here/wheels-drive.jsonl" \
            --screenshot "75:$out/$vehicle-75.png" --screenshot "77:$out/$vehicle-77.png" \
            > "$work/log" 2>&1 || { cat "$work/log"; exit 1; }
        echo "$out/$vehicle-75.png $out/$vehicle-77.png"
    done
    # Level "1" through its follow camera in the first long bend of its keyboard drive.
    run --scene "$(index_of 1)" --content "$dir" --settings "$work/settings.json" --size 1280x720 \
        --dt 0.016666666666666666 --frames 670 --input "$here/../../tests/drives/1-keys.jsonl" \
        --screenshot "660:$out/level1-660.png" --screenshot "662:$out/level1-662.png" \
        > "$work/log" 2>&1 || { cat "$work/log"; exit 1; }
    echo "$out/level1-660.png $out/level1-662.png"
    ;;
*)
    echo "usage: look.sh shots|bench|wheels|effects GAME CONTENT [OUTDIR]" >&2
    exit 2
    ;;
esac
