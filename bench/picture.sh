#!/usr/bin/env bash
# The picture's cost beside mpv's own output, on a 1920x1080 Xvfb, in one
# run with the programs alternated (the order reversed every other round),
# on both ways this machine draws:
#   plain:   no GPU here; loopplayer's software picture beside
#            mpv --vo=x11, the output mpv falls back to where OpenGL is
#            drawn by the CPU;
#   fakegpu: force_gl_renderer=FakeGPU; loopplayer's OpenGL picture beside
#            mpv --vo=gpu.
# mpv gets the sound options loopplayer gives libmpv (its list of outputs,
# then the null one), --no-config --fs --hwdec=auto-safe.
#  1. start to first frame, CPU seconds and peak resident memory of one
#     whole play of 10 s clips at 1280x720 25 fps, 1920x1080 30 fps and
#     1920x1080 60 fps (pixelpoll run);
#  2. frames shown of a 10 s 1920x1080 60 fps clip (600 frames) whose
#     centre carries each frame's number as its colour, the program and
#     the X server on two cores (taskset -c 0,1), the centre read by
#     pixelpoll frames.
#   bench/picture.sh BUILD_DIR [RUNS]   (RUNS: per program, clip and path, default 5)
source "$(dirname "$0")/lib.sh"
build=${1:?usage: picture.sh BUILD_DIR [RUNS]}
runs=${2:-5}
poll=$build/bench/pixelpoll
[ -x "$poll" ] || die "no $poll (is libx11-dev installed?)"
command -v mpv >/dev/null || die "no mpv: run bench/install-bench-deps.sh"
command -v taskset >/dev/null || die "no taskset"

WORK=$(mktemp -d)
clips=(720p25 1080p30 1080p60)
make_marked_clip "$WORK/720p25.mp4" 10 1280x720 25
make_marked_clip "$WORK/1080p30.mp4" 10 1920x1080 30
make_marked_clip "$WORK/1080p60.mp4" 10 1920x1080 60
# Frame n's centre: each channel one of six levels, n in base 6 (216
# colours, then again), over the moving test picture.
ffmpeg -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=60:duration=10" \
    -f lavfi -i "color=black:size=64x64:rate=60:duration=10,format=rgb24,geq=r='20+40*mod(N\,6)':g='20+40*mod(floor(N/6)\,6)':b='20+40*mod(floor(N/36)\,6)'" \
    -f lavfi -i "sine=frequency=440:duration=10" \
    -filter_complex "[0:v][1:v]overlay=(W-w)/2:(H-h)/2:shortest=1[v]" -map "[v]" -map 2:a \
    -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$WORK/numbered.mp4"
for c in "${clips[@]}" numbered; do
    mkdir "$WORK/dir_$c"
    cp "$build/loopplayer" "$WORK/dir_$c/loopplayer"
    # A negative pause: one play, then black for ever (pixelpoll stops it).
    printf '[config]\nfilename=%s\nlooptime=-1\n' "$WORK/$c.mp4" >"$WORK/dir_$c/videoconfig.ini"
done
start_x 1920x1080
XVFB_PIDS=$XVFB_PID
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

paths=(plain fakegpu)
path_env() { if [ "$1" = fakegpu ]; then penv=(env force_gl_renderer=FakeGPU); else penv=(env -u force_gl_renderer); fi; }
mpv_vo() { if [ "$1" = fakegpu ]; then echo gpu; else echo x11; fi; }
mpv_line() {
    echo mpv --no-config --fs --hwdec=auto-safe --vo="$(mpv_vo "$1")" \
        --ao=pipewire,pulse,alsa,jack --audio-fallback-to-null=yes
}
kinds=()
for p in "${paths[@]}"; do kinds+=("loopplayer_$p" "mpv_$p"); done

# command_of KIND CLIP: sets cmd to the line that plays CLIP.
command_of() {
    local p=${1##*_}
    path_env "$p"
    case $1 in
        loopplayer_*) cmd=("${penv[@]}" "$WORK/dir_$2/loopplayer") ;;
        mpv_*) cmd=("${penv[@]}" $(mpv_line "$p") "$WORK/$2.mp4") ;;
    esac
}
# in_order ROUND: the kinds, reversed every other round.
in_order() {
    if [ $(($1 % 2)) -eq 1 ]; then printf '%s\n' "${kinds[@]}"; else printf '%s\n' "${kinds[@]}" | tac; fi
}

for i in $(seq "$runs"); do
    for c in "${clips[@]}"; do
        for k in $(in_order "$i"); do
            command_of "$k" "$c"
            line=$("$poll" run 960 540 30 -- "${cmd[@]}" 2>>"$WORK/stderr.log" | tail -n1) || true
            echo "run $i $c $k $line"
            echo "$line" | tr ' ' '\n' | sed "s/^/$c $k /" >>"$WORK/results"
            sleep 0.5
        done
    done
done

# frames_shown PIXELS: how many frames of the numbered clip were seen, each
# once however long it stayed, black left out. The codec moves green and
# blue off their levels now and then, never red: two frames in a row
# always differ in red's level.
frames_shown() {
    awk '{
        split($2, c, ",")
        if (c[1] < 12 && c[2] < 12 && c[3] < 12) next
        n = int(c[1] / 40) + 6 * int(c[2] / 40) + 36 * int(c[3] / 40)
        if (n != last) { shown++; last = n }
    } END { print shown + 0 }' "$1"
}
# Two cores: a server of its own, pinned with the program.
start_x 1920x1080
XVFB_PIDS="$XVFB_PIDS $XVFB_PID"
taskset -acp 0,1 "$XVFB_PID" >/dev/null
for i in $(seq "$runs"); do
    for k in $(in_order "$i"); do
        command_of "$k" numbered
        "$poll" frames 960 540 12 >"$WORK/pixels" &
        poller=$!
        timeout 11.5 taskset -c 0,1 "${cmd[@]}" >>"$WORK/stderr.log" 2>&1 || true
        wait "$poller" || true
        shown=$(frames_shown "$WORK/pixels")
        echo "frames $i $k shown=$shown"
        echo "numbered $k shown=$shown" >>"$WORK/results"
        sleep 0.5
    done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

value() { awk -v c="$1" -v k="$2" -v f="$3=" '$1 == c && $2 == k && index($3, f) == 1 { v = substr($3, length(f) + 1); if (v + 0 >= 0) print v }' "$WORK/results"; }
med() { value "$1" "$2" "$3" | median; }
range() { value "$1" "$2" "$3" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { print lo "-" hi }'; }
mb() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "n/a" || b == "n/a") print "n/a"; else printf "%+.1f\n", (a - b) / 1024 }'; }

echo
echo "medians over $runs runs each"
for p in "${paths[@]}"; do
    l=loopplayer_$p
    m=mpv_$p
    echo
    echo "loopplayer on the $p path beside $(mpv_line "$p"):"
    printf '  %-40s %12s %12s %10s\n' figure loopplayer mpv "vs mpv"
    for c in "${clips[@]}"; do
        printf '  %-40s %12s %12s %10s\n' "$c: start to first frame, ms" "$(med "$c" "$l" start_ms)" \
            "$(med "$c" "$m" start_ms)" "$(ratio "$(med "$c" "$l" start_ms)" "$(med "$c" "$m" start_ms)")"
        printf '  %-40s %12s %12s %10s\n' "$c: CPU s of one play" "$(med "$c" "$l" cpu_s)" \
            "$(med "$c" "$m" cpu_s)" "$(ratio "$(med "$c" "$l" cpu_s)" "$(med "$c" "$m" cpu_s)")"
        printf '  %-40s %12s %12s %10s\n' "$c: peak resident memory, kB (MB)" "$(med "$c" "$l" maxrss_kb)" \
            "$(med "$c" "$m" maxrss_kb)" "$(mb "$(med "$c" "$l" maxrss_kb)" "$(med "$c" "$m" maxrss_kb)")"
    done
    printf '  %-40s %12s %12s\n' "1080p60 on two cores: frames shown of 600" "$(med numbered "$l" shown)" \
        "$(med numbered "$m" shown)"
    printf '  %-40s %12s %12s\n' "  (lowest-highest)" "$(range numbered "$l" shown)" "$(range numbered "$m" shown)"
done
