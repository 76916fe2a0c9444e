#!/usr/bin/env bash
# The Windows program under wine, its video on drive S:, which the test maps
# (through the prefix's dosdevices) to a FUSE mirror of the host's that
# stalls every call while a control file exists, as a share whose server
# went away: the share stalls after a play; 5 s into the stall, the next
# play due and waiting, Escape ends the program within 1 s, status 0.
# (A start on the stalled share cannot be tried here: wine looks at every
# drive letter as a process starts, so the program itself would not start
# until the share answers.)
#   stalledshare_test.sh PROGRAM DLL_DIRS HANGINGFS_SOURCE
source "$(dirname "$0")/../screen/lib.sh"
program=$1
dll_dirs=$2
hangingfs_source=$3
run=$(dirname "$0")/run.sh

need_fuse
start_x
WORK=$(mktemp -d)
# A prefix of its own: a stalled drive holds up every process that starts
# in its prefix.
prefix=$WORK/prefix
export WINEPREFIX=$prefix
MNT=$WORK/mnt
STALL=$WORK/stall
FS_PID=
cleanup_wine() {
    stop_fs
    [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null
    wineserver -k 2>/dev/null || true
    cleanup
}
trap cleanup_wine EXIT

# The file system runs on the host: built here from its source.
c++ -std=c++20 -O1 "$hangingfs_source" $(pkg-config --cflags --libs fuse3) -o "$WORK/hangingfs" \
    || fail "the test file system did not build"
make_clip "$WORK/red.mp4" 1 red
mkdir -p "$MNT" "$WORK/app"
cp "$program" "$WORK/app/"
printf '[config]\r\nfilename=S:\\v.mp4\r\nlooptime=3\r\n' >"$WORK/app/videoconfig.ini"
bash "$run" "$prefix" "$dll_dirs" cmd /c exit >/dev/null 2>&1 || fail "no wine prefix"
# Reads never hang by their offset here: only the stall holds them.
"$WORK/hangingfs" "$WORK/red.mp4" v.mp4 1000000000000 "$MNT" "stall-while=$STALL" >"$WORK/fs.log" 2>&1 &
FS_PID=$!
wait_until 5 mounted || fail "the FUSE file system did not come up: $(cat "$WORK/fs.log")"
ln -sfn "$MNT" "$prefix/dosdevices/s:"

bash "$run" "$prefix" "$dll_dirs" "$WORK/app/$(basename "$program")" >"$WORK/log" 2>&1 &
APP_PID=$!
id=$(wait_window '^Form1$' 600) || fail "no player window: $(tail -n 3 "$WORK/log")"
wait_until 30 grep -aq 'loopplayer\.media: play ended' "$WORK/log" \
    || fail "the first play did not end: $(tail -n 5 "$WORK/log")"
touch "$STALL"
# The next play is due 3 s after the end, and waits.
sleep 5
plays=$(grep -ac 'loopplayer\.media: playing' "$WORK/log" || true)
[ "$plays" -eq 1 ] || fail "$plays plays: one started on the stalled share"
start=$(now_ms)
press "$id" Escape
ends_within 1000 "$start"
echo "ok  ended $TOOK ms after Escape, 5 s into the stall of drive S:, exit status 0"
echo "PASS"
