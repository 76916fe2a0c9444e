# Shared by the benchmarks: a private X server, marked clips, medians.
set -euo pipefail

die() { echo "bench: $*" >&2; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/../tests/screen/xserver.sh"

# make_marked_clip FILE SECONDS [SIZE] [RATE]: H.264 (default 1280x720 at
# 25 fps) with AAC sound; red for its first 0.48 s (12 frames at 25 fps), a
# moving test picture, green for its last 0.2 s.
make_marked_clip() {
    local middle size=${3:-1280x720} rate=${4:-25}
    middle=$(awk -v s="$2" 'BEGIN { printf "%.2f", s - 0.68 }')
    ffmpeg -v error -y \
        -f lavfi -i "color=c=red:size=$size:rate=$rate:duration=0.48" \
        -f lavfi -i "testsrc2=size=$size:rate=$rate:duration=$middle" \
        -f lavfi -i "color=c=0x00c000:size=$size:rate=$rate:duration=0.2" \
        -f lavfi -i "sine=frequency=440:duration=$2" \
        -filter_complex "[0:v][1:v][2:v]concat=n=3:v=1:a=0[v]" -map "[v]" -map 3:a \
        -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$1"
}

# player_dir BINARY CLIP PAUSE: a folder with a copy of the program and its settings.
player_dir() {
    local dir
    dir=$(mktemp -d)
    cp "$1" "$dir/loopplayer"
    printf '[config]\nfilename=%s\nlooptime=%s\n' "$2" "$3" >"$dir/videoconfig.ini"
    echo "$dir"
}

# median: of the numbers on stdin, one a line.
median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "n/a"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# ratio A B: A / B to three places.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0 || a == "n/a" || b == "n/a") print "n/a"; else printf "%.3f\n", a / b }'; }

# tick_to_frame HARNESS_LOG POLLER_LOG: milliseconds from each restart tick
# in the harness log to the next red frame in the poller's log.
tick_to_frame() {
    awk '
        FNR == NR { if ($2 == "restart") ticks[++n] = $1; next }
        $2 == "red" { reds[++m] = $1 }
        END {
            for (i = 1; i <= n; ++i)
                for (j = 1; j <= m; ++j)
                    if (reds[j] > ticks[i]) { printf "%.1f\n", (reds[j] - ticks[i]) / 1e6; break }
        }' "$1" "$2"
}

bench_cleanup() {
    local pid
    for pid in ${XVFB_PID:-} ${XVFB_PIDS:-}; do kill "$pid" 2>/dev/null || true; done
    [ -n "${WORK:-}" ] && rm -rf "$WORK" || true
}
trap bench_cleanup EXIT
