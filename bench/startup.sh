#!/usr/bin/env bash
# loopplayer beside the mpv player and VLC, in one run under Xvfb, on both
# OpenGL paths of this machine: Mesa's llvmpipe as it is ("plain"), and
# llvmpipe naming itself a hardware renderer ("fakegpu",
# force_gl_renderer=FakeGPU), which makes mpv take the path it takes on a
# real graphics card.
#  1. start to first frame on screen, CPU seconds and peak resident memory
#     of one whole play of a 10 s 1280x720 clip, alternated run by run:
#     loopplayer and mpv --no-config --fs --vo=gpu --hwdec=auto-safe on each
#     path (plain: with --gpu-sw, without which mpv's GPU output refuses
#     llvmpipe and shows nothing), and VLC (cvlc --fullscreen
#     --play-and-exit --vout=xcb_x11, its X11 output draws without OpenGL);
#  2. a 1 s clip played again and again for STEADY_SECONDS (default 150),
#     all at the same time, each on an X server of its own: loopplayer with
#     no pause, mpv --loop-file=inf on each path, cvlc --loop; resident
#     memory at the end, and CPU seconds per cycle (play and restart) from
#     STEADY_FROM (default 30) seconds on.
# BASELINE=<build dir> adds another build of loopplayer (e.g. one from
# before a change) on both paths to both parts.
#   bench/startup.sh BUILD_DIR [RUNS]   (RUNS: per program, default 7)
source "$(dirname "$0")/lib.sh"
build=${1:?usage: startup.sh BUILD_DIR [RUNS]}
runs=${2:-7}
steady_seconds=${STEADY_SECONDS:-150}
steady_from=${STEADY_FROM:-30}
baseline=${BASELINE:-}
poll=$build/bench/pixelpoll
[ -x "$poll" ] || die "no $poll (is libx11-dev installed?)"
command -v mpv >/dev/null || die "no mpv: run bench/install-bench-deps.sh"
command -v cvlc >/dev/null || die "no cvlc: run bench/install-bench-deps.sh"

WORK=$(mktemp -d)
# VLC refuses to run as root: it runs as nobody, with a home of its own,
# and reads the clips from here.
chmod 755 "$WORK"
VLC_HOME=$(mktemp -d -p "$WORK")
chown nobody "$VLC_HOME" 2>/dev/null || true
make_marked_clip "$WORK/clip.mp4" 10
make_marked_clip "$WORK/short.mp4" 1
chmod 644 "$WORK/clip.mp4" "$WORK/short.mp4"
# A negative pause: one play, then the player waits for ever and is stopped.
dir=$(player_dir "$build/loopplayer" "$WORK/clip.mp4" -1)
# No pause: the 1 s clip again and again.
loop_dir=$(player_dir "$build/loopplayer" "$WORK/short.mp4" 0)
if [ -n "$baseline" ]; then
    base_dir=$(player_dir "$baseline/loopplayer" "$WORK/clip.mp4" -1)
    base_loop_dir=$(player_dir "$baseline/loopplayer" "$WORK/short.mp4" 0)
fi
start_x
XVFB_PIDS=$XVFB_PID
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

paths=(plain fakegpu)
# path_env PATH: sets penv to the env(1) line of a path.
path_env() { if [ "$1" = fakegpu ]; then penv=(env force_gl_renderer=FakeGPU); else penv=(env -u force_gl_renderer); fi; }
# mpv_line PATH: mpv's output and decoding as loopplayer asks them of libmpv.
mpv_line() {
    local line=(mpv --no-config --fs --vo=gpu --hwdec=auto-safe)
    [ "$1" = plain ] && line+=(--gpu-sw)
    echo "${line[@]}"
}
vlc_line=(setpriv --reuid=nobody --regid=nogroup --clear-groups -- env HOME="$VLC_HOME" cvlc --fullscreen --vout=xcb_x11)

kinds=()
for p in "${paths[@]}"; do
    kinds+=("loopplayer_$p" "mpv_$p")
    [ -n "$baseline" ] && kinds+=("baseline_$p")
done
kinds+=(vlc)

# run_kind KIND: pixelpoll starts the program and watches the centre.
run_kind() {
    local p=${1##*_}
    path_env "$p"
    case $1 in
        loopplayer_*) "${penv[@]}" "$poll" run 640 360 30 -- "$dir/loopplayer" ;;
        baseline_*) "${penv[@]}" "$poll" run 640 360 30 -- "$base_dir/loopplayer" ;;
        mpv_*) "${penv[@]}" "$poll" run 640 360 30 -- $(mpv_line "$p") "$WORK/clip.mp4" ;;
        vlc) "$poll" run 640 360 30 -- "${vlc_line[@]}" --play-and-exit "$WORK/clip.mp4" ;;
    esac
}

for i in $(seq "$runs"); do
    # Alternate the order: forwards, then backwards.
    order=("${kinds[@]}")
    if [ $((i % 2)) -eq 0 ]; then
        order=()
        for ((k = ${#kinds[@]} - 1; k >= 0; k--)); do order+=("${kinds[k]}"); done
    fi
    for k in "${order[@]}"; do
        line=$(run_kind "$k" 2>>"$WORK/stderr.log" | tail -n1) || true
        echo "run $i $k $line"
        echo "$line" | tr ' ' '\n' | sed "s/^/$k /" >>"$WORK/results"
        sleep 0.5
    done
done

# All loops at once, each on an X server of its own: the same load for all.
loops=()
for p in "${paths[@]}"; do
    loops+=("loopplayer_$p" "mpv_$p")
    [ -n "$baseline" ] && loops+=("baseline_$p")
done
loops+=(vlc)
echo "load average before the loops: $(cut -d' ' -f1-3 /proc/loadavg)"
pids=()
for k in "${loops[@]}"; do
    start_x
    XVFB_PIDS="$XVFB_PIDS $XVFB_PID"
    p=${k##*_}
    path_env "$p"
    case $k in
        loopplayer_*) line=("${penv[@]}" "$loop_dir/loopplayer") ;;
        baseline_*) line=("${penv[@]}" "$base_loop_dir/loopplayer") ;;
        mpv_*) line=("${penv[@]}" $(mpv_line "$p") --loop-file=inf "$WORK/short.mp4") ;;
        vlc) line=("${vlc_line[@]}" --loop "$WORK/short.mp4") ;;
    esac
    "$poll" steady 640 360 "$steady_seconds" "$steady_from" -- "${line[@]}" \
        2>"$WORK/stderr_$k.log" | tail -n1 >"$WORK/steady_$k" &
    pids+=($!)
done
wait "${pids[@]}" || true
for k in "${loops[@]}"; do
    echo "loop $k $(cat "$WORK/steady_$k")"
    # A loop that never showed its video: what the program said.
    if grep -q 'plays=[01] ' "$WORK/steady_$k"; then tail -n 5 "$WORK/stderr_$k.log" | sed "s/^/  $k: /"; fi
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

value() { awk -v k="$1" -v f="$2=" '$1 == k && index($2, f) == 1 { v = substr($2, length(f) + 1); if (v + 0 >= 0) print v }' "$WORK/results"; }
med() { value "$1" "$2" | median; }
steady_value() { tr ' ' '\n' <"$WORK/steady_$1" | awk -v f="$2=" 'index($0, f) == 1 { v = substr($0, length(f) + 1); if (v + 0 >= 0) print v }'; }
mb() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "" || a == "n/a" || b == "n/a") print "n/a"; else printf "%+.1f\n", (a - b) / 1024 }'; }
or_na() { [ -n "$1" ] && echo "$1" || echo n/a; }

echo
echo "medians over $runs runs each; loops of ${steady_seconds} s, CPU counted from ${steady_from} s"
printf '%-18s %10s %10s %12s %14s %8s\n' program start_ms cpu_s maxrss_kb cycle_cpu_s cycles
for k in "${kinds[@]}"; do
    printf '%-18s %10s %10s %12s %14s %8s\n' "$k" "$(med "$k" start_ms)" "$(med "$k" cpu_s)" "$(med "$k" maxrss_kb)" \
        "$(or_na "$(steady_value "$k" cpu_per_play_s)")" "$(or_na "$(steady_value "$k" plays)")"
done
for p in "${paths[@]}"; do
    for who in loopplayer ${baseline:+baseline}; do
        l=${who}_$p
        m=mpv_$p
        echo
        echo "$who on the $p path beside $(mpv_line "$p") (same environment) and VLC:"
        printf '  %-44s %10s %10s %10s %10s %10s  %s\n' figure "$who" mpv "vs mpv" vlc "vs vlc" "goal (vs mpv)"
        printf '  %-44s %10s %10s %10s %10s %10s  %s\n' "start to first frame, ms" "$(med "$l" start_ms)" \
            "$(med "$m" start_ms)" "$(ratio "$(med "$l" start_ms)" "$(med "$m" start_ms)")" "$(med vlc start_ms)" \
            "$(ratio "$(med "$l" start_ms)" "$(med vlc start_ms)")" "<= 1.00"
        printf '  %-44s %10s %10s %10s %10s %10s  %s\n' "CPU s of one play of the 10 s clip" "$(med "$l" cpu_s)" \
            "$(med "$m" cpu_s)" "$(ratio "$(med "$l" cpu_s)" "$(med "$m" cpu_s)")" "$(med vlc cpu_s)" \
            "$(ratio "$(med "$l" cpu_s)" "$(med vlc cpu_s)")" "<= 1.05"
        printf '  %-44s %10s %10s %10s %10s %10s  %s\n' "peak resident memory of that play, kB (MB)" \
            "$(med "$l" maxrss_kb)" "$(med "$m" maxrss_kb)" "$(mb "$(med "$l" maxrss_kb)" "$(med "$m" maxrss_kb)")" \
            "$(med vlc maxrss_kb)" "$(mb "$(med "$l" maxrss_kb)" "$(med vlc maxrss_kb)")" "<= +10 MB"
        lc=$(or_na "$(steady_value "$l" cpu_per_play_s)")
        mc=$(or_na "$(steady_value "$m" cpu_per_play_s)")
        vc=$(or_na "$(steady_value vlc cpu_per_play_s)")
        printf '  %-44s %10s %10s %10s %10s %10s  %s\n' "CPU s per cycle of the 1 s clip (--loop-file)" "$lc" "$mc" \
            "$(ratio "$lc" "$mc")" "$vc" "$(ratio "$lc" "$vc")" "<= 1.00"
        lr=$(or_na "$(steady_value "$l" rss_kb)")
        mr=$(or_na "$(steady_value "$m" rss_kb)")
        vr=$(or_na "$(steady_value vlc rss_kb)")
        printf '  %-44s %10s %10s %10s %10s %10s\n' "resident memory after the loop, kB (MB)" "$lr" "$mr" \
            "$(mb "$lr" "$mr")" "$vr" "$(mb "$lr" "$vr")"
    done
done
rm -rf "$dir" "$loop_dir" ${base_dir:+"$base_dir"} ${base_loop_dir:+"$base_loop_dir"}
