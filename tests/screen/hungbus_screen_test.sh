#!/usr/bin/env bash
# A session bus that stops answering (its daemon stopped, as when it hangs)
# while the player holds the screen saver off through it: Escape still ends
# the program within 1 s with exit status 0, with room to spare (0.9 s):
# the releases it sends are not waited for, and the bus's answer after
# them only briefly.
source "$(dirname "$0")/lib.sh"
binary=$1
fake_saver=$2

start_x
start_session_bus
trap 'kill -CONT ${DBUS_PID:-} 2>/dev/null || true; kill ${MON_PID:-} ${DBUS_PID:-} 2>/dev/null || true; cleanup' EXIT

WORK=$(program_dir "$binary")
"$fake_saver" >"$WORK/dbus.log" 2>&1 &
MON_PID=$!
wait_until 5 grep -q ready "$WORK/dbus.log" || fail "the stand-in screen saver did not start: $(cat "$WORK/dbus.log")"
make_clip "$WORK/red.mp4" 30 red
printf '[config]\nfilename=%s\nlooptime=0\n' "$WORK/red.mp4" >"$WORK/videoconfig.ini"
start_program
id=$(wait_window '^Form1$') || fail "no player window"
wait_until 10 grep -q '^Inhibit' "$WORK/dbus.log" || fail "the saver was not held off: $(cat "$WORK/dbus.log")"
wait_until 10 grep -q 'loopplayer\.media: playing' "$WORK/log" || fail "no play: $(tail -n 5 "$WORK/log")"

kill -STOP "$DBUS_PID"
start=$(now_ms)
press "$id" Escape
# 0.9 s: the whole second less what a bus that does not answer may cost.
ends_within 900 "$start"
kill -CONT "$DBUS_PID"
echo "PASS: ended $TOOK ms after Escape on a session bus that does not answer, exit status 0"
