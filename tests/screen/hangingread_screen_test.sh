#!/usr/bin/env bash
# A video whose reads hang (a FUSE file standing in for a stalled network
# share), at the open and in the middle of a play: Escape still ends the
# program within 1 s with exit status 0, the user's X screen-saver settings
# stay as they were, and the D-Bus inhibition is released. Where not even a
# killed reader gets its read back (a FUSE file system that takes no
# interrupts), the process lives on until the file system goes, but its
# window leaves the screen within 1 s all the same.
source "$(dirname "$0")/lib.sh"
binary=$1
fake_saver=$2
hangingfs=$3

need_fuse
start_x
CLIPS=$(mktemp -d)
MNT=$(mktemp -d)
FS_PID=
# (|| true: under set -e a failing command here would skip the rest.)
trap 'stop_fs; kill ${KEEP_PID:-} ${DBUS_PID:-} ${MON_PID:-} 2>/dev/null || true; rm -rf "$CLIPS"; rmdir "$MNT" 2>/dev/null || true; cleanup' EXIT

# A client that stays connected, so that the server keeps its settings
# after the program has gone.
xprop -root -spy >/dev/null 2>&1 &
KEEP_PID=$!
saver() { xset q | awk '/timeout:/{print $2; exit}'; }
# Set again until that client is there to keep it.
saver_set() { xset s 120 60; [ "$(saver)" = 120 ]; }
wait_until 5 saver_set || fail "could not set the screen-saver timeout"

start_session_bus

# Red, at a steady 2 Mbit/s so that half the file is some way in.
ffmpeg -v error -y -f lavfi -i "color=c=red:size=640x360:rate=25:duration=10" -c:v libx264 -pix_fmt yuv420p \
    -b:v 2M -minrate 2M -maxrate 2M -bufsize 1M -x264-params nal-hrd=cbr -movflags +faststart "$CLIPS/red.mp4"
size=$(stat -c %s "$CLIPS/red.mp4")

for row in "at-open 0" "mid-play $((size / 2))" "unkillable 0 unkillable"; do
    read -r case hang_at how <<<"$row"
    WORK=$(program_dir "$binary")
    "$hangingfs" "$CLIPS/red.mp4" v.mp4 "$hang_at" "$MNT" $how >"$WORK/fs.log" 2>&1 &
    FS_PID=$!
    for _ in $(seq 50); do [ -f "$MNT/v.mp4" ] && break; sleep 0.1; done
    [ -f "$MNT/v.mp4" ] || fail "$case: the FUSE file system did not come up: $(cat "$WORK/fs.log")"
    "$fake_saver" >"$WORK/dbus.log" 2>&1 &
    MON_PID=$!
    wait_until 5 grep -q ready "$WORK/dbus.log" || fail "$case: the stand-in screen saver did not start: $(cat "$WORK/dbus.log")"
    printf '[config]\nfilename=%s\nlooptime=1\n' "$MNT/v.mp4" >"$WORK/videoconfig.ini"
    start_program

    id=$(wait_window '^Form1$') || fail "$case: no player window"
    for _ in $(seq 100); do grep -q '^hanging at' "$WORK/fs.log" && break; sleep 0.1; done
    grep -q '^hanging at' "$WORK/fs.log" || fail "$case: no read reached the point where reads hang"
    if [ "$case" = mid-play ]; then
        # The engine reads ahead: the reads may hang just before or just
        # after the first frame, but with what it has read it plays.
        for _ in $(seq 50); do grep -q 'loopplayer\.media: playing' "$WORK/log" && break; sleep 0.1; done
        grep -q 'loopplayer\.media: playing' "$WORK/log" || fail "$case: no play started before the reads hung"
        shot "$WORK/s.png"
        [ "$(colour_name "$(pixel "$WORK/s.png" 640 360)")" = red ] || fail "$case: no picture while the reads hang"
    fi
    sleep 1
    [ "$(saver)" = 120 ] || fail "$case: the user's screen-saver timeout changed while the player runs: $(saver)"

    start=$(date +%s%N)
    press "$id" Escape
    if [ "$case" = unkillable ]; then
        # What ends: the window, at once; the process only with the read.
        while xdotool search --onlyvisible --name '^Form1$' >/dev/null 2>&1; do
            [ $(( ($(date +%s%N) - start) / 1000000 )) -gt 5000 ] && break
            sleep 0.02
        done
        took=$(( ($(date +%s%N) - start) / 1000000 ))
        xdotool search --onlyvisible --name '^Form1$' >/dev/null 2>&1 \
            && { tail -n 5 "$WORK/log" >&2; fail "$case: the window is still on the screen 5 s after Escape"; }
        wait_until 5 grep -q 'loopplayer ends' "$WORK/log" || fail "$case: the log does not tell the end"
        kill -0 "$APP_PID" 2>/dev/null || fail "$case: the process ended while its read hung: nothing held it"
        stop_fs
        wait_until 5 eval '! kill -0 "$APP_PID" 2>/dev/null' || fail "$case: still running after the file system went"
    else
        while kill -0 "$APP_PID" 2>/dev/null; do
            [ $(( ($(date +%s%N) - start) / 1000000 )) -gt 5000 ] && break
            sleep 0.02
        done
        took=$(( ($(date +%s%N) - start) / 1000000 ))
        kill -0 "$APP_PID" 2>/dev/null && { tail -n 5 "$WORK/log" >&2; fail "$case: still running 5 s after Escape"; }
    fi
    wait "$APP_PID" && status=0 || status=$?
    APP_PID=
    [ "$status" -eq 0 ] || { tail -n 5 "$WORK/log" >&2; fail "$case: exit status $status"; }
    [ "$took" -le 1000 ] || fail "$case: ended $took ms after Escape"
    [ "$(saver)" = 120 ] || fail "$case: the user's screen-saver timeout changed: $(saver)"
    grep -q '^UnInhibit' "$WORK/dbus.log" || fail "$case: the D-Bus inhibition was not released: $(cat "$WORK/dbus.log")"
    grep -q 'loopplayer ends without waiting for the media engine (exit status 0)' "$WORK/log" \
        || { cat "$WORK/log" >&2; fail "$case: the log does not tell how the program ended"; }
    kill "$MON_PID" 2>/dev/null || true
    stop_fs
    echo "ok  $case: ended${how:+ (the window)} $took ms after Escape, exit status 0, saver settings untouched, inhibition released"
    rm -rf "$WORK"
done
echo "PASS"
