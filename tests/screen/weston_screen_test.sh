#!/usr/bin/env bash
# The real program under weston 10 with its desktop shell (its output a
# window of an X server of the test's own, whose keyboard and pointer are
# weston's): native on Wayland, the video over the whole output, black
# between plays, no cursor where the pointer rests or goes, and Escape
# ends it with 0. weston 10 gives a program no way to hold its idleness
# off, so it runs as a kiosk must be set up there, its idle time off, and
# the program's log tells the operator so (re-check on a weston upgrade,
# which may bring the idle-inhibit protocol).
#
#   weston_screen_test.sh LOOPPLAYER
# Root only (it runs weston as a test account it makes); a skip otherwise.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland.sh"
binary=$1

wayland_account
trap 'wayland_cleanup; cleanup' EXIT
start_wl_x 1280 760

make_clip "$WORK/red.mp4" 2 red
printf '[config]\nfilename=%s\nlooptime=3\n' "$WORK/red.mp4" >"$WORK/videoconfig.ini"
chown -R "$WL_USER:" "$WORK"
# Anything the program leaves uncovered shows blue.
printf '[core]\nidle-time=0\n[shell]\nbackground-color=0xff0000ff\npanel-position=none\n' >"$WL/weston.ini"
chmod 644 "$WL/weston.ini"
WL_ENV=(DISPLAY="$WL_X")
as_user_bg weston --backend=x11-backend.so --use-pixman --width=1280 --height=720 -c "$WL/weston.ini" \
    --socket=wayland-1 --log="$WL/run/weston.log" >"$WL/compositor.log" 2>&1 &
COMPOSITOR_PID=$!
WL_ENV=()
WAYLAND_NAME=wayland-1
wait_socket "$WAYLAND_NAME" || fail "weston did not start: $(tail -n 3 "$WL/run/weston.log" 2>/dev/null)"
focus_outputs

# The 16:9 clip to the corners of the 1280x720 output.
POINTS="2,2 1277,2 2,717 1277,717 640,360"
# weston draws its arrow into the picture, first at the corner or in the
# middle: the desktop is looked at away from both.
wait_until 10 colours_are blue 40,40 1277,2 2,717 1277,717 || fail "weston shows no desktop"
# The pointer rests where the video will show: the desktop's arrow shows
# there, and goes once the program is there.
wait_until 5 wl_cursor_at 600 300 || fail "no cursor shows on the desktop: the cursor checks would prove nothing"
start_wl_program
wait_until 10 colours_are red $POINTS || fail "the video does not show over the whole output: $(tail -n 3 "$WORK/log")"
grep -q "starts (Qt [0-9.]*, wayland," "$WORK/log" || fail "not native on Wayland: $(head -n 1 "$WORK/log")"
expect_picture_path "$WORK/log"
wait_until 3 no_cursor_at 600 300 || fail "a cursor shows over the video where the pointer rested"
wait_until 3 wl_no_cursor_at 1000 200 || fail "a cursor shows over the video where the pointer went"
wait_until 10 colours_are black $POINTS || fail "no black pause between plays"
wait_until 10 colours_are red $POINTS || fail "the video did not come back after the pause"
grep -q "nothing here can keep the display awake.*idle-time=0" "$WORK/log" \
    || fail "the log does not tell that weston's idle time has to be off"
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended by itself: $(tail -n 3 "$WORK/log")"
wl_expect_escape_ends
echo "PASS: weston: native, the video over the whole output, black between plays, no cursor, the idle time it cannot hold off told, Escape ended it with 0"
