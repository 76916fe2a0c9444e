#!/usr/bin/env bash
# What waiting for a late video costs: the real program showing its settings
# window for a stored video that is not there (it checks for it once a
# second), beside the same window with no stored video (nothing is
# watched), at the same time, each on an X server of its own. Over SECONDS
# after a settling time: CPU time of the main thread, where the checks run
# (/proc/PID/schedstat, in ns), of the whole process (utime + stime of
# /proc/PID/stat, in clock ticks: a thread that ends takes its share of a
# sum over /proc/PID/task with it), and the main thread's context switches,
# i.e. its wake-ups.
#
# Usage: bench/latedrive_cpu.sh BUILD [SECONDS=60] [SETTLE=10]
source "$(dirname "$0")/lib.sh"
build=${1:?usage: latedrive_cpu.sh BUILD [SECONDS] [SETTLE]}
seconds=${2:-60}
settle=${3:-10}
binary=$build/loopplayer
[ -x "$binary" ] || die "no $binary"

WORK=$(mktemp -d)
XVFB_PIDS=
PIDS=()
trap 'for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; bench_cleanup' EXIT

cpu_ns() { awk '{ print $1 }' /proc/"$1"/schedstat; }
cpu_ticks() { awk '{ print $14 + $15 }' /proc/"$1"/stat; }
switches() { awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { s += $2 } END { print s }' /proc/"$1"/status; }

names=(watching nothing-watched)
for i in 0 1; do
    start_x
    XVFB_PIDS="$XVFB_PIDS $XVFB_PID"
    dir="$WORK/${names[$i]}"
    mkdir "$dir"
    cp "$binary" "$dir/loopplayer"
    if [ "$i" -eq 0 ]; then
        printf '[config]\nfilename=%s\nlooptime=5\n' "$WORK/drive/not-mounted/hall.mp4" >"$dir/videoconfig.ini"
    else
        printf '[config]\nfilename=\nlooptime=5\n' >"$dir/videoconfig.ini"
    fi
    (cd / && QT_QPA_PLATFORM=xcb exec "$dir/loopplayer") >"$dir/log" 2>&1 &
    PIDS+=("$!")
done
sleep "$settle"
for i in 0 1; do kill -0 "${PIDS[$i]}" 2>/dev/null || die "${names[$i]}: the program ended: $(tail -n 3 "$WORK/${names[$i]}/log")"; done
grep -q 'waiting for' "$WORK/watching/log" || die "the watching copy does not say it waits: $(cat "$WORK/watching/log")"
grep -q 'waiting for' "$WORK/nothing-watched/log" && die "the copy with no stored video waits for one"

declare -a ns0 tk0 sw0
for i in 0 1; do ns0[$i]=$(cpu_ns "${PIDS[$i]}"); tk0[$i]=$(cpu_ticks "${PIDS[$i]}"); sw0[$i]=$(switches "${PIDS[$i]}"); done
load_before=$(cut -d' ' -f1 /proc/loadavg)
sleep "$seconds"
load_after=$(cut -d' ' -f1 /proc/loadavg)
hz=$(getconf CLK_TCK)
printf '%-16s %18s %18s %18s %16s\n' copy "main thread ms" "process ticks" "share of a core" "wake-ups"
declare -a ms
for i in 0 1; do
    pid=${PIDS[$i]}
    ms[$i]=$(awk -v a="${ns0[$i]}" -v b="$(cpu_ns "$pid")" 'BEGIN { printf "%.1f", (b - a) / 1e6 }')
    ticks=$(( $(cpu_ticks "$pid") - tk0[i] ))
    share=$(awk -v m="${ms[$i]}" -v s="$seconds" 'BEGIN { printf "%.4f %%", m / (s * 10) }')
    printf '%-16s %18s %18s %18s %16s\n' "${names[$i]}" "${ms[$i]}" "$ticks ($hz/s)" "$share" "$(( $(switches "$pid") - sw0[i] ))"
done
echo "over $seconds s after $settle s; difference $(awk -v a="${ms[0]}" -v b="${ms[1]}" 'BEGIN { printf "%.1f", a - b }') ms of CPU; load average $load_before -> $load_after"
echo "log lines in all: watching $(grep -c . "$WORK/watching/log"), nothing watched $(grep -c . "$WORK/nothing-watched/log")"
