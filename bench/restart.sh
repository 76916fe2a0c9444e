#!/usr/bin/env bash
# Restart latency: from the restart tick to the first new frame on screen,
# with a pause of 0 and of 2 seconds, beside the mpv player's own reload of
# the same file (given twice: from the end of play 1's last frame to play
# 2's first frame). Alternated round by round under one Xvfb.
#   bench/restart.sh BUILD_DIR [ROUNDS] [OTHER_BUILD_DIR]
#     ROUNDS: default 5, 2 restarts per pause a round; OTHER_BUILD_DIR: another
#     build (say, of an older commit) measured in the same rounds.
source "$(dirname "$0")/lib.sh"
build=${1:?usage: restart.sh BUILD_DIR [ROUNDS] [OTHER_BUILD_DIR]}
rounds=${2:-5}
other=${3:-}
poll=$build/bench/pixelpoll
harness=$build/bench/loopharness
[ -x "$poll" ] || die "no $poll (is libx11-dev installed?)"
command -v mpv >/dev/null || die "no mpv: run bench/install-bench-deps.sh"

WORK=$(mktemp -d)
clip_seconds=2
make_marked_clip "$WORK/clip.mp4" $clip_seconds
start_x

# watch_while LOG COMMAND...: polls the screen centre into LOG while COMMAND runs.
watch_while() {
    local log=$1
    shift
    "$poll" watch 640 360 600 >"$log" &
    local poller=$!
    "$@" >>"$WORK/stderr.log" 2>&1 || true
    kill "$poller" 2>/dev/null || true
    wait "$poller" 2>/dev/null || true
}

# mpv: from the end of the green tail (its start + 5 frames of 40 ms) to
# the red of the next play.
mpv_gap() {
    awk '
        $2 == "green" && !g { g = $1 }
        $2 == "red" && g && !r { r = $1 }
        END { if (g && r) printf "%.1f\n", (r - g - 200e6) / 1e6 }' "$1"
}

for i in $(seq "$rounds"); do
    for pause in 0 2; do
        for which in this other; do
            if [ $which = this ]; then h=$harness; else [ -n "$other" ] || continue; h=$other/bench/loopharness; fi
            dir=$(player_dir "$h" "$WORK/clip.mp4" $pause)
            watch_while "$WORK/poll" sh -c "'$dir/loopplayer' '$dir' --cycles 3 >'$WORK/log'"
            tick_to_frame "$WORK/log" "$WORK/poll" | tee -a "$WORK/$which$pause" |
                sed "s/^/round $i $which build pause $pause tick->frame ms: /"
            rm -rf "$dir"
        done
    done
    # mpv's own choice of output (it refuses GL on a software renderer and
    # falls back), and the output list loopplayer gives libmpv.
    watch_while "$WORK/poll" mpv --no-config --fs "$WORK/clip.mp4" "$WORK/clip.mp4"
    mpv_gap "$WORK/poll" | tee -a "$WORK/mpv_default" | sed "s/^/round $i mpv reload gap ms: /"
    watch_while "$WORK/poll" mpv --no-config --fs --vo=gpu,x11 "$WORK/clip.mp4" "$WORK/clip.mp4"
    mpv_gap "$WORK/poll" | tee -a "$WORK/mpv" | sed "s/^/round $i mpv --vo=gpu,x11 reload gap ms: /"
done

echo
p0=$(median <"$WORK/this0")
p2=$(median <"$WORK/this2")
m=$(median <"$WORK/mpv")
if [ -n "$other" ]; then
    o0=$(median <"$WORK/other0")
    o2=$(median <"$WORK/other2")
    echo "other build ($other): pause 0: $o0 ms, pause 2: $o2 ms; this build / other: pause 0 $(ratio "$p0" "$o0"), pause 2 $(ratio "$p2" "$o2")"
fi
echo "medians: loopplayer pause 0: $p0 ms ($(wc -l <"$WORK/this0") restarts), pause 2: $p2 ms ($(wc -l <"$WORK/this2") restarts);" \
    "mpv --vo=gpu,x11 reload: $m ms ($(wc -l <"$WORK/mpv") runs), mpv default output: $(median <"$WORK/mpv_default") ms"
echo "ratios to mpv --vo=gpu,x11's reload: pause 0 $(ratio "$p0" "$m"), pause 2 $(ratio "$p2" "$m")"
