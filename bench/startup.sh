#!/usr/bin/env bash
# loopplayer beside the mpv player with the same video output and decoding
# (mpv --no-config --fs --vo=gpu,x11 --hwdec=auto-safe), in one run under
# Xvfb:
#  1. start to first frame on screen, CPU seconds and peak resident memory
#     of one whole play of a 10 s 1280x720 clip, alternated run by run (and
#     mpv with its own choice of output, for reference);
#  2. a 1 s clip played again and again for STEADY_SECONDS (default 150):
#     loopplayer with no pause, mpv reloading it (--loop-playlist), side by
#     side at the same time on two X servers; resident memory at the end,
#     and CPU seconds per cycle (play and restart) from STEADY_FROM (default
#     30) seconds on.
#   bench/startup.sh BUILD_DIR [RUNS]   (RUNS: per program, default 7)
source "$(dirname "$0")/lib.sh"
build=${1:?usage: startup.sh BUILD_DIR [RUNS]}
runs=${2:-7}
steady_seconds=${STEADY_SECONDS:-150}
steady_from=${STEADY_FROM:-30}
poll=$build/bench/pixelpoll
[ -x "$poll" ] || die "no $poll (is libx11-dev installed?)"
command -v mpv >/dev/null || die "no mpv: run bench/install-bench-deps.sh"

WORK=$(mktemp -d)
make_marked_clip "$WORK/clip.mp4" 10
make_marked_clip "$WORK/short.mp4" 1
# A negative pause: one play, then the player waits for ever and is stopped.
dir=$(player_dir "$build/loopplayer" "$WORK/clip.mp4" -1)
# No pause: the 1 s clip again and again.
loop_dir=$(player_dir "$build/loopplayer" "$WORK/short.mp4" 0)
start_x
display_a=$DISPLAY
XVFB_PIDS=$XVFB_PID
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

# Each kind: a program line; pixelpoll starts it and watches the centre.
kinds=(loopplayer mpv_fs mpv_same_vo)
same_vo=(mpv --no-config --fs --vo=gpu,x11 --hwdec=auto-safe)
run_kind() {
    case $1 in
        loopplayer) "$poll" run 640 360 30 -- "$dir/loopplayer" ;;
        mpv_fs) "$poll" run 640 360 30 -- mpv --no-config --fs "$WORK/clip.mp4" ;;
        # The video output and decoding loopplayer asks of libmpv.
        mpv_same_vo) "$poll" run 640 360 30 -- "${same_vo[@]}" "$WORK/clip.mp4" ;;
    esac
}

for i in $(seq "$runs"); do
    # Alternate which program goes first.
    if [ $((i % 2)) -eq 1 ]; then order=("${kinds[@]}"); else order=(mpv_same_vo mpv_fs loopplayer); fi
    for k in "${order[@]}"; do
        line=$(run_kind "$k" 2>>"$WORK/stderr.log" | tail -n1) || true
        echo "run $i $k $line"
        echo "$line" | tr ' ' '\n' | sed "s/^/$k /" >>"$WORK/results"
        sleep 0.5
    done
done

# Both loops at once, each on an X server of its own: the same load for both.
start_x
display_b=$DISPLAY
XVFB_PIDS="$XVFB_PIDS $XVFB_PID"
echo "load average before the loops: $(cut -d' ' -f1-3 /proc/loadavg)"
DISPLAY=$display_a "$poll" steady 640 360 "$steady_seconds" "$steady_from" -- "$loop_dir/loopplayer" \
    2>>"$WORK/stderr.log" | tail -n1 >"$WORK/steady_loopplayer" &
a=$!
DISPLAY=$display_b "$poll" steady 640 360 "$steady_seconds" "$steady_from" -- "${same_vo[@]}" --loop-playlist \
    "$WORK/short.mp4" 2>>"$WORK/stderr.log" | tail -n1 >"$WORK/steady_mpv" &
b=$!
wait $a $b || true
echo "loop loopplayer $(cat "$WORK/steady_loopplayer")"
echo "loop mpv_same_vo --loop-playlist $(cat "$WORK/steady_mpv")"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

value() { awk -v k="$1" -v f="$2=" '$1 == k && index($2, f) == 1 { v = substr($2, length(f) + 1); if (v + 0 >= 0) print v }' "$WORK/results"; }
steady_value() { tr ' ' '\n' <"$WORK/steady_$1" | awk -v f="$2=" 'index($0, f) == 1 { print substr($0, length(f) + 1) }'; }
mb() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "" || a == "n/a" || b == "n/a") print "n/a"; else printf "%+.1f\n", (a - b) / 1024 }'; }
echo
printf '%-12s %14s %10s %12s\n' program start_ms cpu_s maxrss_kb
for k in "${kinds[@]}"; do
    printf '%-12s %14s %10s %12s\n' "$k" "$(value "$k" start_ms | median)" "$(value "$k" cpu_s | median)" \
        "$(value "$k" maxrss_kb | median)"
done
lp_start=$(value loopplayer start_ms | median)
same_start=$(value mpv_same_vo start_ms | median)
lp_peak=$(value loopplayer maxrss_kb | median)
same_peak=$(value mpv_same_vo maxrss_kb | median)
lp_rss=$(steady_value loopplayer rss_kb)
same_rss=$(steady_value mpv rss_kb)
lp_cycle=$(steady_value loopplayer cpu_per_play_s)
same_cycle=$(steady_value mpv cpu_per_play_s)
echo
echo "medians over $runs runs each; loops of ${steady_seconds} s, CPU counted from ${steady_from} s" \
    "($(steady_value loopplayer plays) and $(steady_value mpv plays) plays)"
printf '%-58s %12s %12s %10s  %s\n' figure loopplayer "mpv same vo" "ratio/diff" goal
printf '%-58s %12s %12s %10s  %s\n' "start to first frame, ms" "$lp_start" "$same_start" \
    "$(ratio "$lp_start" "$same_start")" "<= 1.00"
printf '%-58s %12s %12s %10s  %s\n' "peak resident memory of one play, kB (diff MB)" "$lp_peak" "$same_peak" \
    "$(mb "$lp_peak" "$same_peak")" "<= +15 MB"
printf '%-58s %12s %12s %10s  %s\n' "resident memory after ${steady_seconds} s of the 1 s clip, kB (diff MB)" \
    "$lp_rss" "$same_rss" "$(mb "$lp_rss" "$same_rss")" "<= +15 MB"
printf '%-58s %12s %12s %10s  %s\n' "CPU seconds per cycle of the 1 s clip" "$lp_cycle" "$same_cycle" \
    "$(ratio "$lp_cycle" "$same_cycle")" "<= 1.00"
echo
echo "start to first frame vs mpv --no-config --fs: $(ratio "$lp_start" "$(value mpv_fs start_ms | median)")"
echo "CPU seconds of one play vs mpv --vo=gpu,x11: $(ratio "$(value loopplayer cpu_s | median)" "$(value mpv_same_vo cpu_s | median)")"
echo "peak resident memory vs mpv --vo=gpu,x11:    $(ratio "$lp_peak" "$same_peak")"
rm -rf "$dir" "$loop_dir"
