#!/usr/bin/env bash
# The real program as the one application of the kiosk compositor cage
# (its output a window of an X server of the test's own, whose keyboard
# and pointer are cage's): native on Wayland, the video over the whole
# output, black between plays, no cursor where the pointer rests or goes,
# cage kept from going idle (swayidle's timeout) through the pause, and
# Escape ends it, and with it cage, with 0.
#
#   cage_screen_test.sh LOOPPLAYER
# Root only (it runs cage as a test account it makes); a skip otherwise.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland.sh"
binary=$1

wayland_account
trap 'wayland_cleanup; cleanup' EXIT
start_wl_x 1280 760

make_clip "$WORK/red.mp4" 2 red
printf '[config]\nfilename=%s\nlooptime=3\n' "$WORK/red.mp4" >"$WORK/videoconfig.ini"
chown -R "$WL_USER:" "$WORK"

# cage's one application: the program once the test says go (until then
# cage shows nothing and goes idle, which shows that the idle check can
# fail), whose exit status it keeps.
cat >"$WL/app.sh" <<SCRIPT
while [ ! -e "$WL/run/go" ]; do sleep 0.1; done
"$WORK/loopplayer" >"$WORK/log" 2>&1 &
echo \$! >"$WL/run/app.pid"
wait \$!
echo \$? >"$WL/run/app.status"
SCRIPT
chmod 755 "$WL/app.sh"
compositor_env
as_user_bg cage -d -- sh "$WL/app.sh" >"$WL/compositor.log" 2>&1 &
COMPOSITOR_PID=$!
WL_ENV=()
cage_socket() {
    WAYLAND_NAME=$(ls "$WL/run" | grep -E '^wayland-[0-9]+$' | head -n1 || true)
    [ -n "$WAYLAND_NAME" ] && [ -n "$(output_windows)" ]
}
wait_until 10 cage_socket || fail "cage did not start: $(tail -n 3 "$WL/compositor.log")"
# The output as big as the screen (the backend opens it at 1024x768).
xdotool windowsize "$(output_windows)" 1280 720
focus_outputs

wait_until 3 wl_cursor_at 600 300 || fail "no cursor shows on the bare output: the cursor checks would prove nothing"
watch_idleness
wait_until 8 test -e "$WL/run/idle" || fail "cage did not go idle without the program: the idle check would prove nothing"

# The 16:9 clip to the corners of the 1280x720 output.
POINTS="2,2 1277,2 2,717 1277,717 640,360"
touch "$WL/run/go"
wait_until 10 test -s "$WL/run/app.pid" || fail "cage did not start the program"
APP_PID=$(cat "$WL/run/app.pid")
wait_until 10 colours_are red $POINTS || fail "the video does not show over the whole output: $(tail -n 3 "$WORK/log")"
grep -q "starts (Qt [0-9.]*, wayland," "$WORK/log" || fail "not native on Wayland: $(head -n 1 "$WORK/log")"
expect_picture_path "$WORK/log"
# No cursor where the pointer rested as the program came, nor where it
# goes. Idleness watched anew (cage tells no watcher of its end while it
# is held off): the program holds it off through the pause, longer than
# the timeout, and the next play.
wait_until 3 no_cursor_at 600 300 || fail "a cursor shows over the video where the pointer rested"
wait_until 3 wl_no_cursor_at 1000 200 || fail "a cursor shows over the video where the pointer went"
watch_idleness
wait_until 10 colours_are black $POINTS || fail "no black pause between plays"
wait_until 10 colours_are red $POINTS || fail "the video did not come back after the pause"
[ ! -e "$WL/run/idle" ] || fail "cage went idle under the program"
! grep -q "nothing here can keep the display awake" "$WORK/log" \
    || fail "the program says that nothing keeps cage awake, where it does"

wl_key Escape
wait_until 3 test -s "$WL/run/app.status" || fail "still running 3 s after Escape"
APP_PID=
[ "$(cat "$WL/run/app.status")" = 0 ] || fail "exit status $(cat "$WL/run/app.status") after Escape: $(tail -n 3 "$WORK/log")"
cage_ended() { ! kill -0 "$COMPOSITOR_PID" 2>/dev/null; }
wait_until 5 cage_ended || fail "cage did not end with its application"
echo "PASS: cage: native, the video over the whole output, black between plays, no cursor, cage kept from going idle through the pause, Escape ended it with 0"
