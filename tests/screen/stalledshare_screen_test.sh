#!/usr/bin/env bash
# The video on a share that stops answering: a FUSE mirror whose every call
# (stat, statfs, open, read, readdir) waits while a control file exists, as
# a hard-mounted network share does while its server is away. Pause 3 s.
# - escape, sigterm: the share stalls after a play; once the next play is
#   due and waits, Escape (or SIGTERM) ends the program within 1 s, status 0.
# - release: the share stalls for 10 s after a play; the screen stays
#   black, the log says once that the file system has not answered and once
#   that it answers again; within one pause of the release the video plays
#   again, and keeps looping.
# - start: the share stalls before the start: the settings window shows
#   within 2 s; on the release the player takes over by itself.
# Each runs as under systemd with a 2 s watchdog, a notify socket of the
# test's own: the GUI thread's keep-alives never miss a beat, stall or not.
source "$(dirname "$0")/lib.sh"
binary=$1
hangingfs=$2

need_fuse
start_x
CLIPS=$(mktemp -d)
MNT=$(mktemp -d)
STALL=$CLIPS/stall
FS_PID=
NOTIFY_PID=
# keep_alives_kept: READY=1 came, and WATCHDOG=1 at least every 1.5 s
# (half the watchdog's 2 s, and some slack) from then on.
keep_alives_kept() {
    grep -q ' READY=1$' "$WORK/notify.log" || { echo "no READY=1"; return 1; }
    awk '$2 == "READY=1" { last = $1 } $2 == "WATCHDOG=1" && last { gap = $1 - last; if (gap > max) max = gap; last = $1; n++ }
         END { printf "%d keep-alives, at most %d ms apart\n", n, max; exit !(n > 0 && max <= 1500) }' "$WORK/notify.log"
}
stop_notify() {
    [ -n "$NOTIFY_PID" ] && { kill "$NOTIFY_PID" 2>/dev/null || true; wait "$NOTIFY_PID" 2>/dev/null || true; }
    NOTIFY_PID=
}
# (|| true: under set -e a failing command here would skip the rest.)
trap 'stop_notify; stop_fs; rm -rf "$CLIPS"; rmdir "$MNT" 2>/dev/null || true; cleanup' EXIT

make_clip "$CLIPS/red.mp4" 1 red

count() { grep -c "$1" "$WORK/log" || true; }
plays() { count 'loopplayer\.media: playing'; }
ends() { count 'loopplayer\.media: play ended'; }
centre_is() {
    shot "$WORK/s.png"
    [ "$(colour_name "$(pixel "$WORK/s.png" 640 360)")" = "$1" ]
}

results=()
# CASES: some of them only (a run by hand).
for case in ${CASES:-escape sigterm release start}; do
    WORK=$(program_dir "$binary")
    rm -f "$STALL"
    [ "$case" = start ] && touch "$STALL"
    # Reads never hang by their offset here: only the stall holds them.
    "$hangingfs" "$CLIPS/red.mp4" v.mp4 1000000000000 "$MNT" "stall-while=$STALL" >"$WORK/fs.log" 2>&1 &
    FS_PID=$!
    wait_until 5 mounted || fail "$case: the FUSE file system did not come up: $(cat "$WORK/fs.log")"
    printf '[config]\nfilename=%s\nlooptime=3\n' "$MNT/v.mp4" >"$WORK/videoconfig.ini"
    # systemd's end of the notify socket: each datagram with its time.
    rm -f "$CLIPS/notify"
    /usr/bin/python3 -c '
import socket, sys, time
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(sys.argv[1])
while True:
    text = s.recv(256).decode()
    print("%d %s" % (time.monotonic() * 1000, text), flush=True)
' "$CLIPS/notify" >"$WORK/notify.log" &
    NOTIFY_PID=$!
    wait_until 5 test -S "$CLIPS/notify" || fail "$case: no notify socket"
    start=$(now_ms)
    NOTIFY_SOCKET=$CLIPS/notify WATCHDOG_USEC=2000000 start_program

    if [ "$case" = start ]; then
        settings=$(wait_window 'V3.0' 40) || fail "$case: no settings window: $(tail -n 3 "$WORK/log")"
        took=$(( $(now_ms) - start ))
        [ "$took" -le 2000 ] || fail "$case: the settings window showed $took ms after the start"
        sleep 2
        visible=$(xdotool search --onlyvisible --name '^Form1$' 2>/dev/null || true)
        [ -z "$visible" ] || fail "$case: the player came while the share stalled"
        rm -f "$STALL"
        released=$(now_ms)
        wait_until 10 grep -q 'loopplayer\.media: playing' "$WORK/log" \
            || fail "$case: no play after the release: $(tail -n 5 "$WORK/log")"
        after=$(( $(now_ms) - released ))
        id=$(wait_window '^Form1$') || fail "$case: no player window"
        [ "$(count 'has not answered for')" -le 1 ] || fail "$case: the silence was told more than once"
        expect_escape_ends "$id"
        results+=("$case: the settings window showed $took ms after the start on the stalled share; the player played $after ms after the release")
        kept=$(keep_alives_kept) || fail "$case: the watchdog went hungry: $kept"
        results+=("$case: $kept")
        stop_notify
        stop_fs
        rm -rf "$WORK"
        continue
    fi

    id=$(wait_window '^Form1$') || fail "$case: no player window"
    wait_until 10 eval '[ "$(ends)" -ge 1 ]' || fail "$case: the first play did not end: $(tail -n 5 "$WORK/log")"
    touch "$STALL"
    stalled=$(now_ms)

    case $case in
    escape | sigterm)
        # The next play is due 3 s after the end, and waits.
        sleep 5
        [ "$(plays)" -eq 1 ] || fail "$case: a play started on the stalled share"
        start=$(now_ms)
        if [ "$case" = escape ]; then press "$id" Escape; else kill -TERM "$APP_PID"; fi
        ends_within 1000 "$start"
        results+=("$case: ended $TOOK ms after it, 5 s into the stall, exit status 0")
        ;;
    release)
        sleep 6
        centre_is black || fail "$case: not black while the share stalls"
        [ "$(plays)" -eq 1 ] || fail "$case: a play started on the stalled share"
        wait_until 5 grep -q 'has not answered for 5' "$WORK/log" \
            || fail "$case: the log does not tell the silence: $(tail -n 5 "$WORK/log")"
        sleep $(( 10 - ($(now_ms) - stalled) / 1000 ))
        [ "$(count 'has not answered for')" -eq 1 ] || fail "$case: the silence was told $(count 'has not answered for') times"
        rm -f "$STALL"
        released=$(now_ms)
        wait_until 5 eval '[ "$(plays)" -ge 2 ]' || fail "$case: no play within 5 s of the release: $(tail -n 5 "$WORK/log")"
        after=$(( $(now_ms) - released ))
        [ "$after" -le 3500 ] || fail "$case: played again $after ms after the release, more than a pause"
        grep -q 'answers again, after' "$WORK/log" || fail "$case: the log does not tell the answer: $(tail -n 5 "$WORK/log")"
        [ "$(count 'answers again, after')" -eq 1 ] || fail "$case: the answer was told $(count 'answers again, after') times"
        # And it keeps looping.
        wait_until 15 eval '[ "$(plays)" -ge 4 ]' || fail "$case: the loop did not go on: $(tail -n 5 "$WORK/log")"
        expect_escape_ends "$id"
        gone=$(sed -n 's/.*answers again, after \([0-9.]*\) s.*/\1/p' "$WORK/log" | head -n1)
        results+=("$case: black through the stall, told once; played again $after ms after the release (the log: gone for $gone s), and looped on")
        ;;
    esac
    kept=$(keep_alives_kept) || fail "$case: the watchdog went hungry: $kept"
    results+=("$case: $kept")
    stop_notify
    stop_fs
    rm -rf "$WORK"
done
printf 'ok  %s\n' "${results[@]}"
echo "PASS"
