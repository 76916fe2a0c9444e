#!/usr/bin/env bash
# The X server's own screen saver: the player holds it off without changing
# the user's settings (xset q reads the same before, during and after), so
# that even kill -9 leaves them as they were and the saver starts again on
# its own once the player is gone. Xvfb draws nothing when its saver starts:
# the server's own report of it tells (saver_state).
source "$(dirname "$0")/lib.sh"
binary=$1
saver_state=$2

start_x
"$saver_state" >/dev/null || fail "no MIT-SCREEN-SAVER extension to ask"
# A client that stays connected keeps the server from resetting itself, and
# with it the settings, whenever the last other client leaves.
xprop -root -spy >/dev/null 2>&1 &
KEEP_PID=$!
trap 'kill $KEEP_PID 2>/dev/null || true; cleanup' EXIT
# The user's own saver: blank after 3 s without input, no cycle (set again
# until that client is there to keep it).
settings() { xset q | sed -n '/^Screen Saver:/,/^Colors:/p'; }
for _ in $(seq 50); do
    xset s 3 0
    before=$(settings)
    grep -q 'timeout:  3 ' <<<"$before" && break
    sleep 0.1
done
grep -q 'timeout:  3 ' <<<"$before" || fail "could not set the user's saver: $before"

WORK=$(program_dir "$binary")
make_clip "$WORK/red.mp4" 30 red
printf '[config]\nfilename=%s\nlooptime=0\n' "$WORK/red.mp4" >"$WORK/videoconfig.ini"
start_program
wait_window '^Form1$' >/dev/null || fail "no player window"

# Well over the 3 s without input, and the saver never starts; nor does the
# server's idle time reach a second, the least timeout a desktop's power
# manager lets one set.
most_idle=0
for _ in $(seq 30); do
    state=$("$saver_state")
    [ "${state%% *}" != on ] || fail "the saver started while playing: $state"
    idle=${state##* }
    [ "$idle" -le "$most_idle" ] || most_idle=$idle
    sleep 0.2
done
[ "$most_idle" -lt 1000 ] || fail "the server's idle time reached $most_idle ms while playing"
[ "$(settings)" = "$before" ] || fail "the saver settings changed while playing: $(settings)"

kill -9 "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=
[ "$(settings)" = "$before" ] || fail "the saver settings are not the user's after kill -9: $(settings)"
# Nothing holds the saver off any more: it starts within its 3 s (and a
# little) of no input.
started=
for _ in $(seq 30); do
    state=$("$saver_state")
    [ "${state%% *}" = on ] && { started=1; break; }
    sleep 0.25
done
[ -n "$started" ] || fail "the saver did not start after the player was killed: $state"
echo "PASS: the user's saver settings unchanged during play and after kill -9; the saver held off while playing (idle time $most_idle ms at most), on again after"
