#!/usr/bin/env bash
# Under a window manager (openbox) the player covers the whole screen,
# stays on top and off the taskbar, keeps the screen awake without touching
# the user's saver settings, asks the desktop not to blank the screen (and
# its power manager not to act on idleness), and
# keeps Escape working after another program's window came and went; SIGTERM
# ends it as Escape does. A
# desktop screen-saver service that never answers delays neither the first
# frame nor Escape.
source "$(dirname "$0")/lib.sh"
binary=$1
fake_saver=$2

start_x
openbox >/dev/null 2>&1 &
WM_PID=$!
trap 'kill $WM_PID ${DBUS_PID:-} ${MON_PID:-} ${FOREIGN_PID:-} 2>/dev/null || true; cleanup' EXIT
wait_until 5 wm_ready || fail "openbox did not start"

# The user's own saver: blank after 3 s without input (kept by the server
# while the window manager stays connected).
xset s 3 0
saver() { xset q | awk '/timeout:/{print $2, $4; exit}'; }
[ "$(saver)" = "3 0" ] || fail "could not set the screen-saver timeout"

WORK=$(program_dir "$binary")
make_clip "$WORK/red.mp4" 30 red
printf '[config]\nfilename=%s\nlooptime=0\n' "$WORK/red.mp4" >"$WORK/videoconfig.ini"

now_ms() { date +%s%3N; }

# start_case MODE: a session bus of our own with the stand-in service on it
# (answering, or hung on one of its calls), then the program.
start_case() {
    start_session_bus
    "$fake_saver" "$1" >"$WORK/dbus.log" 2>&1 &
    MON_PID=$!
    saver_service_ready() { grep -q ready "$WORK/dbus.log"; }
    wait_until 5 saver_service_ready || fail "$case: the screen-saver service did not start: $(cat "$WORK/dbus.log")"
    start_program
}

end_case() {
    kill "$MON_PID" "$DBUS_PID" 2>/dev/null || true
    wait "$MON_PID" 2>/dev/null || true
    MON_PID= DBUS_PID=
}

# logged PATTERN: the stand-in has printed a line starting with PATTERN.
logged() { grep -q "^$1" "$WORK/dbus.log"; }
# arrival PATTERN: when the stand-in got that call (ms since the epoch).
arrival() {
    wait_until 5 logged "$1" || return 1
    sed -n "s/^$1.* at \([0-9]*\)\$/\1/p" "$WORK/dbus.log" | head -n1
}

# first_red_ms: when the centre of the screen first shows the video.
first_red_ms() {
    for _ in $(seq 100); do
        shot "$WORK/s.png"
        local t
        t=$(now_ms)
        [ "$(colour_name "$(pixel "$WORK/s.png" 640 360)")" = red ] && { echo "$t"; return 0; }
    done
    return 1
}

case=answering
start_case answering
id=$(wait_window '^Form1$') || fail "$case: no player window"
covers() {
    read -r x y w h <<<"$(geometry "$id")"
    [ "$x $y $w $h" = "0 0 1280 720" ]
}
wait_until 10 covers || fail "$case: player window at $x $y ${w}x$h under a window manager"
has_states() {
    states=$(xprop -id "$id" _NET_WM_STATE)
    for s in _NET_WM_STATE_FULLSCREEN _NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_ABOVE; do
        grep -q "$s" <<<"$states" || { missing=$s; return 1; }
    done
}
wait_until 5 has_states || fail "$case: window lacks $missing: $states"
centre_and_corner() {
    shot "$WORK/s.png"
    centre=$(colour_name "$(pixel "$WORK/s.png" 640 360)")
    corner=$(colour_name "$(pixel "$WORK/s.png" 1 718)")
    [ "$centre $corner" = "red red" ]
}
wait_until 10 centre_and_corner || true
[ "$centre" = red ] || fail "$case: no video in the centre"
[ "$corner" = red ] || fail "$case: video does not reach the corner"
wait_until 5 logged 'Inhibit loopplayer cookie 42' || fail "$case: no screen-saver inhibition held: $(cat "$WORK/dbus.log")"
wait_until 5 logged 'PowerInhibit loopplayer cookie 7' || fail "$case: no power manager inhibition held: $(cat "$WORK/dbus.log")"
wait_until 5 logged 'SessionInhibit loopplayer window 0 flags 8 cookie 3' || fail "$case: no idle inhibition by the session manager held: $(cat "$WORK/dbus.log")"
# Nothing server-wide is changed, yet nothing blanks once more than the
# saver's 3 s have passed without input.
[ "$(saver)" = "3 0" ] || fail "$case: the user's screen-saver settings changed while playing: $(saver)"
sleep 4
shot "$WORK/s.png"
[ "$(colour_name "$(pixel "$WORK/s.png" 640 360)")" = red ] || fail "$case: the screen blanked while playing"

# Another program's window opens in the middle of the screen and takes the
# focus; the video stays in front. Once it has closed, Escape works without
# a click.
open_foreign_window
shot "$WORK/s.png"
[ "$(colour_name "$(pixel "$WORK/s.png" 640 360)")" = red ] || fail "$case: a foreign window came in front of the video"
close_foreign_window "$id"
expect_escape_ends -
wait_until 3 logged 'UnInhibit cookie 42' || fail "$case: inhibition not released at the end: $(cat "$WORK/dbus.log")"
wait_until 3 logged 'PowerUnInhibit cookie 7' || fail "$case: power manager inhibition not released at the end: $(cat "$WORK/dbus.log")"
wait_until 3 logged 'SessionUninhibit cookie 3' || fail "$case: the session manager's inhibition not released at the end: $(cat "$WORK/dbus.log")"
[ "$(saver)" = "3 0" ] || fail "$case: the user's screen-saver settings changed: $(saver)"
end_case

# systemctl stop, a shutdown: SIGTERM ends the program the same orderly
# way as Escape, the inhibition released and the end logged.
case=sigterm
start_case answering
wait_window '^Form1$' >/dev/null || fail "$case: no player window"
wait_until 5 logged 'Inhibit loopplayer cookie 42' || fail "$case: no screen-saver inhibition held"
kill -TERM "$APP_PID"
for _ in $(seq 30); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$APP_PID" 2>/dev/null && fail "$case: still running 3 s after SIGTERM"
wait "$APP_PID" && status=0 || status=$?
APP_PID=
[ "$status" -eq 0 ] || fail "$case: exit status $status after SIGTERM: $(tail -n 5 "$WORK/log")"
wait_until 3 logged 'UnInhibit cookie 42' || fail "$case: inhibition not released: $(cat "$WORK/dbus.log")"
grep -q 'loopplayer is asked to end (SIGTERM)' "$WORK/log" || fail "$case: the request is not logged: $(tail -n 5 "$WORK/log")"
grep -q 'loopplayer ends (exit status 0)' "$WORK/log" || fail "$case: the end is not logged: $(tail -n 5 "$WORK/log")"
end_case

# A service that never answers. Each call it holds used to stop the
# program for the call's own timeout (2 s); a bound below that, from the
# moment the call reached the service, shows that nothing waited for it
# (the program shows its first frame about 0.5 s after start here).
case=hang-inhibit
start_case hang-inhibit
asked=$(arrival 'Inhibit loopplayer unanswered') || fail "$case: the inhibition was never asked for"
shown=$(first_red_ms) || fail "$case: the video never showed"
[ $((shown - asked)) -lt 2000 ] || fail "$case: first frame $((shown - asked)) ms after the inhibition was asked for"
id=$(wait_window '^Form1$') || fail "$case: no player window"
expect_escape_ends "$id" 10
end_case
echo "hang-inhibit: first frame $((shown - asked)) ms after the unanswered call"

case=hang-uninhibit
start_case hang-uninhibit
id=$(wait_window '^Form1$') || fail "$case: no player window"
first_red_ms >/dev/null || fail "$case: the video never showed"
wait_until 5 logged 'Inhibit loopplayer cookie 42' || fail "$case: no screen-saver inhibition held"
expect_escape_ends "$id" 10
arrival 'UnInhibit cookie 42 unanswered' >/dev/null || fail "$case: the release was never sent"
end_case

echo "PASS: full screen, on top, off the taskbar under openbox; user's saver settings untouched and no blanking; D-Bus inhibition held and released, after Escape and after SIGTERM; in front of a foreign window and Escape after it closed; a hung service delayed neither the first frame nor Escape"
