#!/usr/bin/env bash
# xscreensaver 6, set to blank after 20 s and without its D-Bus helper (no
# system bus to reach), watches input itself and ignores the X server's own
# idle timer: through a 25 s pause the screen must not blank (its own
# status, and the video must come back on screen after the pause). Once the
# operator locks the screen, the player's heartbeats must not wake it (each
# would pop up the password dialog): it stays locked. The first Escape must
# end the program, not just wake the saver.
# With "late", xscreensaver starts on a display where none has run, while
# the player plays: the next heartbeat finds it and tells it of activity.
#     xscreensaver_screen_test.sh BINARY [late]
source "$(dirname "$0")/lib.sh"
binary=$1
late=${2:-}

start_x
WORK=$(program_dir "$binary")
# xscreensaver will not lock for root: as root, it runs as nobody, with a
# home of its own that that account can read.
as_saver=()
[ "$(id -u)" -ne 0 ] || as_saver=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
export HOME
HOME=$(mktemp -d)
chmod 755 "$HOME"
cat >"$HOME/.xscreensaver" <<'EOF'
timeout:	0:00:20
cycle:		0:10:00
lock:		False
lockTimeout:	0:00:00
mode:		blank
fade:		False
unfade:		False
splash:		False
dpmsEnabled:	False
EOF
[ "$(id -u)" -ne 0 ] || chown -R nobody "$HOME"
SAVER_PID=
trap '[ -z "$SAVER_PID" ] || { kill $SAVER_PID 2>/dev/null; wait $SAVER_PID 2>/dev/null; } || true; rm -rf "$HOME"; cleanup' EXIT
status() { xscreensaver-command -time 2>&1; }
start_saver() {
    # Its helper needs the system bus; none is to be found.
    (unset DBUS_SESSION_BUS_ADDRESS; DBUS_SYSTEM_BUS_ADDRESS=unix:path=$WORK/no-bus \
        exec "${as_saver[@]}" xscreensaver -no-splash -verbose) >"$WORK/xscreensaver.log" 2>&1 &
    SAVER_PID=$!
    for _ in $(seq 50); do status | grep -q 'non-blanked' && break; sleep 0.1; done
    status | grep -q 'XScreenSaver 6' || fail "xscreensaver 6 is not running: $(status)"
}

if [ -n "$late" ]; then
    make_clip "$WORK/red.mp4" 60 red
    printf '[config]\nfilename=%s\nlooptime=0\n' "$WORK/red.mp4" >"$WORK/videoconfig.ini"
    start_program
    wait_window '^Form1$' >/dev/null || fail "no player window"
    start_saver
    # Within a heartbeat, and a little more.
    wait_until $(( 15 + 5 )) grep -q 'ClientMessage DEACTIVATE' "$WORK/xscreensaver.log" \
        || fail "xscreensaver, started after the player, was never told of activity"
    kill "$SAVER_PID"
    wait "$SAVER_PID" 2>/dev/null || true
    expect_escape_ends -
    echo "PASS: xscreensaver started after the player was told of activity at the next heartbeat; ended at the first Escape"
    exit 0
fi

start_saver
# Plays of 6 s, long enough to be seen by a slow poll, around the pause.
make_clip "$WORK/red.mp4" 6 red
printf '[config]\nfilename=%s\nlooptime=25\n' "$WORK/red.mp4" >"$WORK/videoconfig.ini"
start_program
id=$(wait_window '^Form1$') || fail "no player window"
start=$(date +%s)

# No input from the start to the second play (after 6 s of video and the
# 25 s pause, beyond xscreensaver's 20 s).
saw_red=
for _ in $(seq 400); do
    status | grep -q 'non-blanked' || fail "xscreensaver blanked the screen $(( $(date +%s) - start )) s in: $(status)"
    shot "$WORK/s.png"
    c=$(colour_name "$(pixel "$WORK/s.png" 640 360)")
    elapsed=$(( $(date +%s) - start ))
    [ "$c" = red ] && [ "$elapsed" -ge 28 ] && { saw_red=1; break; }
    [ "$elapsed" -gt 50 ] && break
    sleep 1
done
[ -n "$saw_red" ] || fail "the video did not come back after the pause ($(status))"
grep -q 'blanking' "$WORK/xscreensaver.log" && fail "xscreensaver blanked: $(grep blanking "$WORK/xscreensaver.log")"
grep -q 'ClientMessage DEACTIVATE' "$WORK/xscreensaver.log" || fail "xscreensaver was never told of activity"

# Locked by the operator: no deactivate reaches it, and it stays locked,
# through a heartbeat and more (a heartbeat's coming cannot be polled for).
xscreensaver-command -lock >/dev/null 2>&1 || fail "xscreensaver would not lock: $(tail -n 3 "$WORK/xscreensaver.log")"
wait_until 5 eval 'status | grep -q "screen locked"' || fail "xscreensaver did not lock: $(status)"
told=$(grep -c 'ClientMessage DEACTIVATE' "$WORK/xscreensaver.log")
sleep $(( 15 + 2 ))
status | grep -q 'screen locked' || fail "the screen is no longer locked: $(status)"
[ "$(grep -c 'ClientMessage DEACTIVATE' "$WORK/xscreensaver.log")" = "$told" ] \
    || fail "a deactivate reached the locked saver: $(grep -E 'DEACTIVATE|authoriz' "$WORK/xscreensaver.log" | tail -n 3)"
grep -q 'authorizing' "$WORK/xscreensaver.log" && fail "the password dialog came up while locked"
# Locked, the saver has the keyboard: it goes before Escape.
kill "$SAVER_PID"
wait "$SAVER_PID" 2>/dev/null || true
expect_escape_ends -
echo "PASS: no blanking by xscreensaver 6 (20 s timeout) through a 25 s pause, video back after it ($elapsed s in); no deactivate while locked, still locked after a heartbeat; ended at the first Escape"
