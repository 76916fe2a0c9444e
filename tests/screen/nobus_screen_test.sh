#!/usr/bin/env bash
# A bare kiosk account: no session bus and a home that cannot be written.
# The program starts no bus (the D-Bus library would have one started and
# hold the first window's showing for seconds, the engine playing unseen
# meanwhile), and the first play is seen from its first frame, soon.
source "$(dirname "$0")/lib.sh"
binary=$1
pixelpoll=$2

start_x
WORK=$(program_dir "$binary")
ffmpeg -v error -y -f lavfi -i "color=c=red:size=640x360:rate=25:duration=0.5" \
    -f lavfi -i "color=c=0x00c000:size=640x360:rate=25:duration=1.5" \
    -filter_complex "[0:v][1:v]concat=n=2:v=1:a=0[v]" -map "[v]" -c:v libx264 -pix_fmt yuv420p "$WORK/video.mp4"
printf '[config]\nfilename=%s\nlooptime=5\n' "$WORK/video.mp4" >"$WORK/videoconfig.ini"
command -v dbus-launch >/dev/null || fail "no dbus-launch: without it nothing could start a bus, and this would prove nothing"

# Whatever the program starts carries this in its environment.
mark=LOOPPLAYER_NOBUS_TEST=$$
started_with_mark() {
    local p
    for p in $(pgrep -f 'dbus-(daemon|launch)' || true); do
        { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qx "$mark" && echo "$p"
    done
    return 0
}
trap 'kill ${POLL_PID:-} $(started_with_mark) 2>/dev/null || true; cleanup' EXIT

"$pixelpoll" watch 640 360 8 2 >"$WORK/pixels" &
POLL_PID=$!
(cd / && exec env -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR HOME=/dev/null/home "$mark" "$WORK/loopplayer") \
    >"$WORK/log" 2>&1 &
APP_PID=$!
shown() { grep -qE ' (red|green) ' "$WORK/pixels"; }
wait_until 8 shown || fail "nothing showed: $(tail -n 5 "$WORK/log")"
# The poller's first line came as the program started.
read -r began _ <"$WORK/pixels"
read -r at colour _ <<<"$(grep -E ' (red|green) ' "$WORK/pixels" | head -n1)"
ms=$(awk -v a="$at" -v b="$began" 'BEGIN { printf "%d", (a - b) / 1e6 }')
echo "first frame: $colour, $ms ms after the start"
[ "$colour" = red ] || fail "the first play was not seen from its start: first colour $colour, $ms ms after the start"
[ "$ms" -lt 5000 ] || fail "the first frame came $ms ms after the start"
daemons=$(started_with_mark)
[ -z "$daemons" ] || fail "a session bus was started: $(ps -o pid,args -p "$daemons" | tail -n +2)"
id=$(wait_window '^Form1$') || fail "no player window"
expect_escape_ends "$id"
grep -q 'no session bus is running' "$WORK/log" || fail "the log does not say that no session bus runs: $(cat "$WORK/log")"
echo "PASS: no session bus started, the first play seen from its first frame"
