#!/usr/bin/env bash
# Frame pacing: an 8 s 1280x720 clip at 25 fps whose frames are red and
# blue by turns, the screen centre read every 0.5 ms; loopplayer beside
# mpv --no-config --fs --vo=gpu --hwdec=auto-safe on both OpenGL paths
# (plain llvmpipe, with --gpu-sw for mpv; and force_gl_renderer=FakeGPU),
# alternated. Per run: the colour changes seen (199 when every frame
# shows), the mean and standard deviation of the time between them, and how
# many took over 60 ms (a frame shown late or left out) or under 20 ms.
#   bench/pacing.sh BUILD_DIR [RUNS]   (RUNS: per program and path, default 3)
source "$(dirname "$0")/lib.sh"
build=${1:?usage: pacing.sh BUILD_DIR [RUNS]}
runs=${2:-3}
poll=$build/bench/pixelpoll
[ -x "$poll" ] || die "no $poll (is libx11-dev installed?)"
command -v mpv >/dev/null || die "no mpv: run bench/install-bench-deps.sh"

WORK=$(mktemp -d)
ffmpeg -v error -y -f lavfi \
    -i "nullsrc=s=1280x720:r=25:d=8,format=rgb24,geq=r='if(mod(N\,2)\,0\,255)':g=0:b='if(mod(N\,2)\,255\,0)'" \
    -c:v libx264 -pix_fmt yuv420p -crf 10 "$WORK/flip.mp4"
dir=$(player_dir "$build/loopplayer" "$WORK/flip.mp4" -1)
start_x

stats() {
    awk '$2 == "red" || $2 == "blue" {
            if (p) { d = ($1 - p) / 1e6; n++; s += d; ss += d * d; if (d > 60) late++; if (d < 20) early++ }
            p = $1 }
         END { m = s / n; printf "changes=%d mean_ms=%.1f sd_ms=%.1f over_60ms=%d under_20ms=%d\n",
               n, m, sqrt(ss / n - m * m), late, early }' "$1"
}
# watch_run LOG COMMAND...: the centre polled into LOG while COMMAND plays.
watch_run() {
    local log=$1 poller
    shift
    "$poll" watch 640 360 12 0.5 >"$log" &
    poller=$!
    sleep 0.2
    timeout 11 "$@" >>"$WORK/stderr.log" 2>&1 || true
    wait "$poller" || true
}

for i in $(seq "$runs"); do
    for path in plain fakegpu; do
        if [ "$path" = fakegpu ]; then penv=(env force_gl_renderer=FakeGPU); sw=(); else penv=(env -u force_gl_renderer); sw=(--gpu-sw); fi
        watch_run "$WORK/lp" "${penv[@]}" "$dir/loopplayer"
        echo "run $i $path loopplayer $(stats "$WORK/lp")"
        watch_run "$WORK/mpv" "${penv[@]}" mpv --no-config --fs --vo=gpu --hwdec=auto-safe "${sw[@]}" "$WORK/flip.mp4"
        echo "run $i $path mpv $(stats "$WORK/mpv")"
    done
done
rm -rf "$dir"
