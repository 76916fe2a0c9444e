#!/usr/bin/env bash
# Soak: a 1 s clip with no pause, played N times by the real player window
# and media control; resident memory and open file descriptors every 50
# plays, from the harness's own /proc/self. Beside it, in the same run, the
# peak resident memory of one whole play of a 10 s 1280x720 clip by the same
# harness with the same outputs: what playing needs, reloads apart.
#   bench/soak.sh BUILD_DIR [CYCLES] [--null]
#     CYCLES: default 500 (about 2 s each: the clip, then the 1 s tick)
#     --null: no video or audio output and no X server (for long runs)
#     WARMUP (environment): plays left out of the growth figure; default
#     1000 when CYCLES is at least 2000, else 100.
source "$(dirname "$0")/lib.sh"
build=${1:?usage: soak.sh BUILD_DIR [CYCLES] [--null]}
cycles=${2:-500}
mode=${3:-}
harness=$build/bench/loopharness
[ -x "$harness" ] || die "no $harness"
if [ "$cycles" -ge 2000 ]; then warmup=${WARMUP:-1000}; else warmup=${WARMUP:-100}; fi

WORK=$(mktemp -d)
make_marked_clip "$WORK/clip.mp4" 1
make_marked_clip "$WORK/long.mp4" 10
dir=$(player_dir "$harness" "$WORK/clip.mp4" 0)
one_dir=$(player_dir "$harness" "$WORK/long.mp4" -1)
extra=()
if [ "$mode" = --null ]; then
    extra=(--null)
    export QT_QPA_PLATFORM=offscreen
else
    start_x
    export QT_QPA_PLATFORM=xcb
fi
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$one_dir/loopplayer" "$one_dir" --cycles 1 --every 1 "${extra[@]}" >"$WORK/one.log" 2>>"$WORK/stderr.log" || true
one_peak=$(awk '$2 == "sample" { split($6, h, "="); v = h[2] } END { print v }' "$WORK/one.log")
echo "peak resident memory of one play of the 10 s clip: ${one_peak} kB"

begin=$(date +%s)
"$dir/loopplayer" "$dir" --cycles "$cycles" --every 50 "${extra[@]}" >"$WORK/log" 2>>"$WORK/stderr.log" || true
elapsed=$(($(date +%s) - begin))
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

echo "cycles  rss_kb  fds  hwm_kb"
awk '$2 == "sample" { split($3, c, "="); split($4, r, "="); split($5, f, "="); split($6, h, "=");
                      printf "%6d %7d %4d %7d\n", c[2], r[2], f[2], h[2] }' "$WORK/log" | tee "$WORK/series"
restarts=$(grep -c ' restart$' "$WORK/log" || true)
ended=$(grep -c ' state 8$' "$WORK/log" || true)
stopped=$(grep -c ' state 1$' "$WORK/log" || true)
echo "plays ended: $ended, restarts: $restarts, stopped reports: $stopped, ${elapsed} s"
# After the warm-up: growth as the least-squares slope over the samples, per
# 1000 plays, and from first to last; the level after 1000 plays (or at the
# last sample of a shorter run) against one play's peak.
awk -v w="$warmup" -v peak="$one_peak" '
    $1 == 1000 || (!at1000 && $1 > 0) { level = $2; levelAt = $1; if ($1 == 1000) at1000 = 1 }
    $1 >= w { if (!n++) { r0 = $2; f0 = $3; rmin = rmax = $2 } if ($2 < rmin) rmin = $2; if ($2 > rmax) rmax = $2
              r1 = $2; f1 = $3; fmax = (f1 > fmax ? f1 : fmax); sx += $1; sy += $2; sxx += $1 * $1; sxy += $1 * $2 }
    END {
        if (levelAt)
            printf "level at play %d: %d kB, one play'"'"'s peak %+.1f MB\n", levelAt, level, (level - peak) / 1024
        if (n < 2) { print "too few samples after the warm-up of " w " plays"; exit }
        slope = (n * sxy - sx * sy) / (n * sxx - sx * sx)
        printf "after the warm-up of %d plays (%d samples): growth %+.0f kB per 1000 plays (least squares), rss %+d kB first to last (min %d, max %d), fds %d -> %d (max %d)\n",
            w, n, slope * 1000, r1 - r0, rmin, rmax, f0, f1, fmax }' "$WORK/series"
rm -rf "$dir" "$one_dir"
