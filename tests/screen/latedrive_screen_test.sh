#!/usr/bin/env bash
# A drive that comes up late, on the real program: the stored video lives on
# a read-only drive image, loop-mounted 5 s after the start at a mount point
# that does not exist before (as a desktop mounts a USB stick). Meanwhile the
# settings window shows; the video covers the screen within 3 s of the mount
# and Escape ends the program with 0. A key pressed in the settings window
# before the mount keeps the window: the operator's session is never taken
# over.
source "$(dirname "$0")/lib.sh"
binary=$1

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: mounting a drive image needs root"
    exit 77
fi
MEDIA=$(mktemp -d)
CLIPS=$(mktemp -d)
# (|| true: under set -e a failing command here would skip the rest.)
unmount() {
    if mountpoint -q "$MEDIA/STICK" 2>/dev/null; then umount "$MEDIA/STICK" || umount -l "$MEDIA/STICK" || true; fi
    rmdir "$MEDIA/STICK" 2>/dev/null || true
}
trap 'unmount; rm -rf "$CLIPS"; rmdir "$MEDIA" 2>/dev/null || true; cleanup' EXIT
mkdir "$CLIPS/drive"
make_clip "$CLIPS/drive/red.mp4" 10 red
truncate -s 32M "$CLIPS/drive.img"
mkfs.ext4 -q -F -L STICK -d "$CLIPS/drive" "$CLIPS/drive.img"

# Root in a container may have no loop devices (then a read-only bind mount
# of the image's files stands in), or may not mount at all.
mount_drive() {
    mkdir "$MEDIA/STICK"
    if [ "$how" = loop ]; then mount -o loop,ro "$CLIPS/drive.img" "$MEDIA/STICK"; else mount -o bind,ro "$CLIPS/drive" "$MEDIA/STICK"; fi
}
for how in loop bind ""; do
    [ -n "$how" ] || { echo "SKIP: this root may not mount: $(cat "$CLIPS/mount.err")"; exit 77; }
    mount_drive 2>"$CLIPS/mount.err" && break
    unmount
done
[ -f "$MEDIA/STICK/red.mp4" ] || fail "the $how mount does not show the video"
unmount
[ "$how" = loop ] || echo "note: no loop device, a read-only bind mount stands in for the drive"

start_x

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
visible() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
# covered: the player's video covers the screen in a screenshot taken at
# SHOT_AT (ms).
covered() {
    visible '^Form1$' || return 1
    SHOT_AT=$(now_ms)
    shot "$WORK/s.png"
    [ "$(colour_name "$(pixel "$WORK/s.png" 640 360)")" = red ] \
        && [ "$(colour_name "$(pixel "$WORK/s.png" 2 2)")" = red ] \
        && [ "$(colour_name "$(pixel "$WORK/s.png" 1277 717)")" = red ]
}

results=()
for case in late-mount touched-first; do
    WORK=$(program_dir "$binary")
    printf '[config]\nfilename=%s\nlooptime=1\n' "$MEDIA/STICK/red.mp4" >"$WORK/videoconfig.ini"
    [ -e "$MEDIA/STICK" ] && fail "$case: the mount point is there before the start"
    started=$(now_ms)
    start_program
    settings=$(wait_window 'V3.0') || fail "$case: no settings window: $(tail -n 3 "$WORK/log")"
    if [ "$case" = touched-first ]; then
        wait_until 5 has_focus "$settings" || fail "$case: no keyboard focus in the settings window"
        press "$settings" Tab
    fi
    visible '^Form1$' && fail "$case: a player before the drive is there"

    # The drive comes 5 s after the start, mount point and all.
    wait=$(( started + 5000 - $(now_ms) ))
    [ "$wait" -gt 0 ] && sleep "$(printf '%d.%03d' $((wait / 1000)) $((wait % 1000)))"
    mount_drive
    mounted=$(now_ms)
    mounted_at=$(date +%T.%3N)

    if [ "$case" = touched-first ]; then
        # Nothing is to happen, which no condition can be polled for: wait
        # out three checks' worth after the mount, then look.
        sleep 3
        kill -0 "$APP_PID" 2>/dev/null || fail "$case: the program ended: $(tail -n 3 "$WORK/log")"
        visible '^Form1$' && fail "$case: the player took over a touched settings window"
        visible 'V3.0' || fail "$case: the settings window went away"
        grep -q 'settings window was touched' "$WORK/log" || fail "$case: the touch is not in the log: $(cat "$WORK/log")"
        expect_escape_ends "$settings"
        results+=("$case: the settings window stayed after the mount; Escape ended it with 0")
    else
        wait_until 4 covered || fail "$case: the video did not cover the screen within 4 s of the mount: $(tail -n 5 "$WORK/log")"
        took=$(( SHOT_AT - mounted ))
        [ "$took" -le 3000 ] || fail "$case: the video covered the screen $took ms after the mount at $mounted_at: $(grep -E 'appeared|playing|found' "$WORK/log")"
        visible 'V3.0' && fail "$case: the settings window is still on the screen"
        grep -Eq 'video ".*" appeared [0-9]+\.[0-9] s after the start' "$WORK/log" \
            || fail "$case: no line on the video's coming: $(cat "$WORK/log")"
        seen=$(( $(date -d "$(grep -m1 ' appeared ' "$WORK/log" | cut -c1-23)" +%s%3N) - mounted ))
        expect_escape_ends "$(wait_window '^Form1$')"
        results+=("$case: the check saw the video $seen ms after the mount, which covered the screen by $took ms; Escape ended it with 0")
    fi
    unmount
    rm -rf "$WORK"
done
printf '  %s\n' "${results[@]}"
echo "PASS"
