#!/usr/bin/env bash
# The real program under weston 10's kiosk shell with two outputs (each a
# window of an X server of the test's own): the shell places every window
# itself, on the output it chooses, so the setting `screen` naming the
# second output cannot be honoured; the program's log says so once, naming
# both outputs; Escape ends it with 0.
#
#   weston_kiosk_screen_test.sh LOOPPLAYER
# Root only (it runs weston as a test account it makes); a skip otherwise.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland.sh"
binary=$1

wayland_account
trap 'wayland_cleanup; cleanup' EXIT
start_wl_x 2560 760

make_clip "$WORK/red.mp4" 2 red
printf '[core]\nidle-time=0\n' >"$WL/weston.ini"
chmod 644 "$WL/weston.ini"
WL_ENV=(DISPLAY="$WL_X")
as_user_bg weston --backend=x11-backend.so --use-pixman --width=1280 --height=720 --output-count=2 \
    --shell=kiosk-shell.so -c "$WL/weston.ini" --socket=wayland-1 --log="$WL/run/weston.log" \
    >"$WL/compositor.log" 2>&1 &
COMPOSITOR_PID=$!
WL_ENV=()
WAYLAND_NAME=wayland-1
wait_socket "$WAYLAND_NAME" || fail "weston did not start: $(tail -n 3 "$WL/run/weston.log" 2>/dev/null)"
focus_outputs
# The outputs as weston names them, from its log.
mapfile -t outputs < <(sed -n "s/.*Output '\([^']*\)' using.*/\1/p" "$WL/run/weston.log")
[ "${#outputs[@]}" -ge 2 ] || fail "weston has not two outputs: $(grep -i output "$WL/run/weston.log" | head -n 5)"
second=${outputs[1]}
printf '[config]\nfilename=%s\nlooptime=3\nscreen=%s\n' "$WORK/red.mp4" "$second" >"$WORK/videoconfig.ini"
chown -R "$WL_USER:" "$WORK"

start_wl_program
told() { grep -q "warning: the compositor shows the player on [^ ]*, not on $second as asked: it places windows itself" "$WORK/log"; }
wait_until 10 told || fail "the log does not tell that weston placed the player elsewhere: $(grep -E 'desktop|player' "$WORK/log")"
[ "$(grep -c 'the compositor shows the player on' "$WORK/log")" = 1 ] || fail "told more than once: $(grep desktop "$WORK/log")"
grep -q "starts (Qt [0-9.]*, wayland," "$WORK/log" || fail "not native on Wayland: $(grep -m1 "starts (" "$WORK/log" || head -n 1 "$WORK/log")"
expect_picture_path "$WORK/log"
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended by itself: $(tail -n 3 "$WORK/log")"
wl_expect_escape_ends
echo "PASS: weston kiosk shell, two outputs: the player placed by the shell, not on $second as asked, told once in the log; Escape ended it with 0"
