#!/usr/bin/env bash
# Start to first frame on screen, CPU seconds and peak resident memory for
# one whole play: loopplayer beside the mpv player on the same clip under
# Xvfb, alternated run by run.
#   bench/startup.sh BUILD_DIR [RUNS]   (RUNS: per program, default 7)
source "$(dirname "$0")/lib.sh"
build=${1:?usage: startup.sh BUILD_DIR [RUNS]}
runs=${2:-7}
poll=$build/bench/pixelpoll
[ -x "$poll" ] || die "no $poll (is libx11-dev installed?)"
command -v mpv >/dev/null || die "no mpv: run bench/install-bench-deps.sh"

WORK=$(mktemp -d)
make_marked_clip "$WORK/clip.mp4" 3
# A negative pause: one play, then the player waits for ever and is stopped.
dir=$(player_dir "$build/loopplayer" "$WORK/clip.mp4" -1)
start_x

# Each kind: a program line; pixelpoll starts it and watches the centre.
kinds=(loopplayer mpv_fs mpv_same_vo)
run_kind() {
    case $1 in
        loopplayer) "$poll" run 640 360 30 -- "$dir/loopplayer" ;;
        mpv_fs) "$poll" run 640 360 30 -- mpv --no-config --fs "$WORK/clip.mp4" ;;
        # The video output and decoding loopplayer asks of libmpv.
        mpv_same_vo) "$poll" run 640 360 30 -- mpv --no-config --fs --vo=gpu,x11 --hwdec=auto-safe "$WORK/clip.mp4" ;;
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

value() { awk -v k="$1" -v f="$2=" '$1 == k && index($2, f) == 1 { v = substr($2, length(f) + 1); if (v + 0 >= 0) print v }' "$WORK/results"; }
echo
printf '%-12s %14s %10s %12s\n' program start_ms cpu_s maxrss_kb
for k in "${kinds[@]}"; do
    printf '%-12s %14s %10s %12s\n' "$k" "$(value "$k" start_ms | median)" "$(value "$k" cpu_s | median)" \
        "$(value "$k" maxrss_kb | median)"
done
lp_start=$(value loopplayer start_ms | median)
echo
echo "medians over $runs runs each; ratios loopplayer / mpv"
echo "start to first frame vs mpv --no-config --fs: $(ratio "$lp_start" "$(value mpv_fs start_ms | median)")"
echo "start to first frame vs mpv --vo=gpu,x11:    $(ratio "$lp_start" "$(value mpv_same_vo start_ms | median)")"
echo "CPU seconds of one play vs mpv --vo=gpu,x11: $(ratio "$(value loopplayer cpu_s | median)" "$(value mpv_same_vo cpu_s | median)")"
echo "peak resident memory vs mpv --vo=gpu,x11:    $(ratio "$(value loopplayer maxrss_kb | median)" "$(value mpv_same_vo maxrss_kb | median)")"
rm -rf "$dir"
