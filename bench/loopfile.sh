#!/usr/bin/env bash
# loopplayer beside `mpv --loop-file=inf` on the same 1 s clip, as MP4 and
# as MPEG-TS, in one run under Xvfb, both drawing through OpenGL (Mesa's
# software renderer reported as a hardware one, force_gl_renderer=FakeGPU,
# so that mpv's gpu output takes it as loopplayer's render API does):
#  1. CPU seconds per cycle: each program alone on an X server of its own,
#     all at the same time, for SECONDS (default 90), counted from FROM
#     (default 20) seconds on (pixelpoll steady: a cycle is one play and
#     its restart; loopplayer's includes its one-second tick, which costs
#     nothing); beside them `mpv --loop-playlist=inf`, which opens the file
#     afresh for every play (as loopplayer does with a file whose rewind
#     does not prove itself);
#  2. restart latency: loopplayer from the restart tick to the first new
#     frame on screen (the harness logs its ticks), ROUNDS runs of 3 plays;
#     mpv from the end of a play's last frame to the next play's first
#     frame, the same runs' worth of loops.
#   bench/loopfile.sh BUILD_DIR [SECONDS] [FROM] [ROUNDS]
source "$(dirname "$0")/lib.sh"
build=${1:?usage: loopfile.sh BUILD_DIR [SECONDS] [FROM] [ROUNDS]}
seconds=${2:-90}
from=${3:-20}
rounds=${4:-5}
poll=$build/bench/pixelpoll
harness=$build/bench/loopharness
[ -x "$poll" ] || die "no $poll (is libx11-dev installed?)"
command -v mpv >/dev/null || die "no mpv: run bench/install-bench-deps.sh"
export force_gl_renderer=FakeGPU

WORK=$(mktemp -d)
containers=(mp4 ts)
for c in "${containers[@]}"; do make_marked_clip "$WORK/clip.$c" 1; done
mpv_loop=(mpv --no-config --fs --vo=gpu --hwdec=auto-safe --loop-file=inf)
mpv_reload=(mpv --no-config --fs --vo=gpu --hwdec=auto-safe --loop-playlist=inf)
start_x
display_a=$DISPLAY
XVFB_PIDS=$XVFB_PID
start_x
display_b=$DISPLAY
XVFB_PIDS="$XVFB_PIDS $XVFB_PID"
start_x
display_c=$DISPLAY
XVFB_PIDS="$XVFB_PIDS $XVFB_PID"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

field() { tr ' ' '\n' <"$1" | awk -v f="$2=" 'index($0, f) == 1 { print substr($0, length(f) + 1) }'; }

# mpv's gaps: from the end of each green tail (its start + 5 frames of
# 40 ms) to the next red.
mpv_gaps() {
    awk '$2 == "green" { g = $1 } $2 == "red" && g { printf "%.1f\n", ($1 - g - 200e6) / 1e6; g = 0 }' "$1"
}

for c in "${containers[@]}"; do
    dir=$(player_dir "$build/loopplayer" "$WORK/clip.$c" 0)
    DISPLAY=$display_a "$poll" steady 640 360 "$seconds" "$from" -- "$dir/loopplayer" \
        2>>"$WORK/stderr.log" | tail -n1 >"$WORK/steady_lp_$c" &
    a=$!
    DISPLAY=$display_b "$poll" steady 640 360 "$seconds" "$from" -- "${mpv_loop[@]}" "$WORK/clip.$c" \
        2>>"$WORK/stderr.log" | tail -n1 >"$WORK/steady_mpv_$c" &
    b=$!
    DISPLAY=$display_c "$poll" steady 640 360 "$seconds" "$from" -- "${mpv_reload[@]}" "$WORK/clip.$c" \
        2>>"$WORK/stderr.log" | tail -n1 >"$WORK/steady_reload_$c" &
    r=$!
    wait $a $b $r || true
    rm -rf "$dir"
    echo "$c loop loopplayer $(cat "$WORK/steady_lp_$c"); mpv --loop-file $(cat "$WORK/steady_mpv_$c");" \
        "mpv --loop-playlist $(cat "$WORK/steady_reload_$c")"

    for i in $(seq "$rounds"); do
        hdir=$(player_dir "$harness" "$WORK/clip.$c" 0)
        DISPLAY=$display_a "$poll" watch 640 360 30 >"$WORK/poll" &
        p=$!
        DISPLAY=$display_a "$hdir/loopplayer" "$hdir" --cycles 3 >"$WORK/log" 2>>"$WORK/stderr.log" || true
        kill $p 2>/dev/null || true
        wait $p 2>/dev/null || true
        tick_to_frame "$WORK/log" "$WORK/poll" >>"$WORK/lp_restart_$c"
        rm -rf "$hdir"
        DISPLAY=$display_b "$poll" watch 640 360 4 >"$WORK/poll" &
        p=$!
        DISPLAY=$display_b timeout 4 "${mpv_loop[@]}" "$WORK/clip.$c" >>"$WORK/stderr.log" 2>&1 || true
        wait $p 2>/dev/null || true
        mpv_gaps "$WORK/poll" >>"$WORK/mpv_restart_$c"
    done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
printf '%-10s %-36s %12s %12s %8s  %s\n' container figure loopplayer "mpv --loop-file" ratio goal
for c in "${containers[@]}"; do
    lp=$(field "$WORK/steady_lp_$c" cpu_per_play_s)
    mp=$(field "$WORK/steady_mpv_$c" cpu_per_play_s)
    printf '%-10s %-36s %12s %12s %8s  %s\n' "$c" "CPU seconds per cycle" "$lp" "$mp" "$(ratio "$lp" "$mp")" "<= 1.00"
    rp=$(field "$WORK/steady_reload_$c" cpu_per_play_s)
    printf '%-10s %-36s %12s %12s %8s\n' "" "  beside mpv --loop-playlist" "$lp" "$rp" "$(ratio "$lp" "$rp")"
    lr=$(median <"$WORK/lp_restart_$c")
    mr=$(median <"$WORK/mpv_restart_$c")
    printf '%-10s %-36s %12s %12s %8s  %s\n' "$c" "restart to first frame, ms (median)" "$lr" "$mr" \
        "$(ratio "$lr" "$mr")" "<= 1.00"
    echo "           cycles counted: $(field "$WORK/steady_lp_$c" plays) and $(field "$WORK/steady_mpv_$c" plays);" \
        "restarts: $(wc -l <"$WORK/lp_restart_$c") and $(wc -l <"$WORK/mpv_restart_$c")"
done
