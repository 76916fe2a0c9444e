#!/usr/bin/env bash
# Soak: a 1 s clip with no pause, played N times by the real player window
# and media control; resident memory and open file descriptors every 50
# plays, from the harness's own /proc/self.
#   bench/soak.sh BUILD_DIR [CYCLES] [--null]
#     CYCLES: default 500 (about 2 s each: the clip, then the 1 s tick)
#     --null: no video or audio output and no X server (for long runs)
source "$(dirname "$0")/lib.sh"
build=${1:?usage: soak.sh BUILD_DIR [CYCLES] [--null]}
cycles=${2:-500}
mode=${3:-}
harness=$build/bench/loopharness
[ -x "$harness" ] || die "no $harness"

WORK=$(mktemp -d)
make_marked_clip "$WORK/clip.mp4" 1
dir=$(player_dir "$harness" "$WORK/clip.mp4" 0)
extra=()
if [ "$mode" = --null ]; then
    extra=(--null)
    export QT_QPA_PLATFORM=offscreen
else
    start_x
    export QT_QPA_PLATFORM=xcb
fi
begin=$(date +%s)
"$dir/loopplayer" "$dir" --cycles "$cycles" --every 50 "${extra[@]}" >"$WORK/log" 2>"$WORK/stderr.log" || true
elapsed=$(($(date +%s) - begin))

echo "cycles  rss_kb  fds"
awk '$2 == "sample" { split($3, c, "="); split($4, r, "="); split($5, f, "="); printf "%6d %7d %4d\n", c[2], r[2], f[2] }' "$WORK/log" | tee "$WORK/series"
restarts=$(grep -c ' restart$' "$WORK/log" || true)
ended=$(grep -c ' state 8$' "$WORK/log" || true)
stopped=$(grep -c ' state 1$' "$WORK/log" || true)
echo "plays ended: $ended, restarts: $restarts, stopped reports: $stopped, ${elapsed} s"
# Warm-up: the first 100 plays. After it, any growth from first to last
# sample and the spread of the samples.
awk '$1 >= 100 { if (!n++) { r0 = $2; f0 = $3; rmin = rmax = $2 } if ($2 < rmin) rmin = $2; if ($2 > rmax) rmax = $2; r1 = $2; f1 = $3; fmax = (f1 > fmax ? f1 : fmax) }
     END { if (n < 2) { print "too few samples after warm-up"; exit }
           printf "after warm-up (%d samples): rss %+d kB first to last (min %d, max %d), fds %d -> %d (max %d)\n", n, r1 - r0, rmin, rmax, f0, f1, fmax }' "$WORK/series"
rm -rf "$dir"
