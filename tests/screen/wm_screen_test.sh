#!/usr/bin/env bash
# Under a window manager the player still covers the whole screen, stays on
# top and off the taskbar, and asks the desktop not to blank the screen.
source "$(dirname "$0")/lib.sh"
binary=$1
fake_saver=$2

start_x
openbox >/dev/null 2>&1 &
WM_PID=$!
trap 'kill $WM_PID 2>/dev/null; cleanup' EXIT
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_until 5 wm_ready || fail "openbox did not start"

# The user's own screen-saver timeout (kept by the server while the window
# manager stays connected).
xset s 120 60
saver() { xset q | awk '/timeout:/{print $2; exit}'; }
[ "$(saver)" = 120 ] || fail "could not set the screen-saver timeout"

WORK=$(program_dir "$binary")
make_clip "$WORK/red.mp4" 30 red
printf '[config]\nfilename=%s\nlooptime=0\n' "$WORK/red.mp4" >"$WORK/videoconfig.ini"
# A session bus of our own, with a desktop screen-saver service on it.
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
DBUS_PID=$(sed -n 2p <<<"$bus")
trap 'kill $WM_PID $DBUS_PID ${MON_PID:-} 2>/dev/null; cleanup' EXIT
"$fake_saver" >"$WORK/dbus.log" 2>&1 &
MON_PID=$!
saver_service_ready() { grep -q ready "$WORK/dbus.log"; }
wait_until 5 saver_service_ready || fail "the screen-saver service did not start: $(cat "$WORK/dbus.log")"
start_program

id=$(wait_window '^Form1$') || fail "no player window"
covers() {
    read -r x y w h <<<"$(geometry "$id")"
    [ "$x $y $w $h" = "0 0 1280 720" ]
}
wait_until 10 covers || fail "player window at $x $y ${w}x$h under a window manager"
has_states() {
    states=$(xprop -id "$id" _NET_WM_STATE)
    for s in _NET_WM_STATE_FULLSCREEN _NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_ABOVE; do
        grep -q "$s" <<<"$states" || { missing=$s; return 1; }
    done
}
wait_until 5 has_states || fail "window lacks $missing: $states"
centre_and_corner() {
    shot "$WORK/s.png"
    centre=$(colour_name "$(pixel "$WORK/s.png" 640 360)")
    corner=$(colour_name "$(pixel "$WORK/s.png" 1 718)")
    [ "$centre $corner" = "red red" ]
}
wait_until 10 centre_and_corner || true
[ "$centre" = red ] || fail "no video in the centre"
[ "$corner" = red ] || fail "video does not reach the corner"
saver_off() { [ "$(saver)" = 0 ]; }
wait_until 5 saver_off || fail "screen saver still on while playing: timeout $(saver)"
inhibited() { grep -q '^Inhibit loopplayer cookie 42' "$WORK/dbus.log"; }
wait_until 5 inhibited || fail "no screen-saver inhibition held: $(cat "$WORK/dbus.log")"

expect_escape_ends "$id"
grep -q '^UnInhibit cookie 42' "$WORK/dbus.log" || fail "inhibition not released at the end: $(cat "$WORK/dbus.log")"
[ "$(saver)" = 120 ] || fail "the user's screen-saver timeout was not restored: $(saver)"
echo "PASS: full screen, on top, off the taskbar under openbox; X screen saver off and restored, D-Bus inhibition held and released; ended on Escape"
