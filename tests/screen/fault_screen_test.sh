#!/usr/bin/env bash
# Bad settings files, bad and vanishing videos, and Escape at any moment, on
# the real program. In every case: no crash, no window but our own, the loop
# resumes when a good file is back, and Escape ends the program at once.
source "$(dirname "$0")/lib.sh"
binary=$1

start_x
CLIPS=$(mktemp -d)
trap 'rm -rf "$CLIPS"; cleanup' EXIT
make_clip "$CLIPS/red.mp4" 2 red
ffmpeg -v error -y -f lavfi -i "color=c=red:size=640x360:rate=25:duration=2" -f lavfi -i "sine=duration=2" \
    -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$CLIPS/sound.mp4"
head -c "$(( $(stat -c %s "$CLIPS/red.mp4") / 2 ))" "$CLIPS/red.mp4" >"$CLIPS/truncated.mp4"

launch() {
    WORK=$(program_dir "$binary")
    setup_case "$1"
    start_program
}

alive() { kill -0 "$APP_PID" 2>/dev/null || fail "$case: the program died: $(tail -n 3 "$WORK/log")"; }

# Only our two windows may ever be on the screen: no error or message box.
# (Top-level windows only: the video is a native child of the player.)
only_ours() {
    local id name
    for id in $(xwininfo -root -children | awk '/^ +0x/{print $1}'); do
        xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable' || continue
        xprop -id "$id" _NET_WM_PID 2>/dev/null | grep -q "= $APP_PID\$" || continue
        name=$(xdotool getwindowname "$id" 2>/dev/null || true)
        case "$name" in Form1 | *V3.0*) ;; *) fail "$case: a window '$name' appeared" ;; esac
    done
}

centre() { shot "$WORK/s.png" && colour_name "$(pixel "$WORK/s.png" 640 360)"; }

# wait_colour COLOUR SECONDS: the centre shows COLOUR within the time.
wait_colour() {
    local end=$(( $(date +%s) + $2 ))
    while [ "$(date +%s)" -le "$end" ]; do
        [ "$(centre)" = "$1" ] && return 0
        alive
        sleep 0.2
    done
    fail "$case: no $1 within $2 s"
}

escape_ends() {
    local id
    id=$(xdotool search --onlyvisible --name '^Form1$|V3.0' 2>/dev/null | head -n1)
    [ -n "$id" ] || fail "$case: no window to press Escape in"
    expect_escape_ends "$id" 15
    rm -rf "$WORK"
}

settings() { printf '[config]\nfilename=%s\nlooptime=%s\n' "$1" "$2" >"$WORK/videoconfig.ini"; }

setup_case() {
    case "$1" in
    garbage) head -c 4096 /dev/urandom >"$WORK/videoconfig.ini" ;;
    nul-bytes) printf '[config]\nfilename=\0\0%s\0\nlooptime=\0' "$CLIPS/red.mp4" >"$WORK/videoconfig.ini" ;;
    long-line) { printf '[config]\nfilename='; head -c 10000000 /dev/zero | tr '\0' 'a'; printf '\nlooptime=1\n'; } >"$WORK/videoconfig.ini" ;;
    folder-for-settings) mkdir "$WORK/videoconfig.ini" ;;
    unreadable-settings) settings "$CLIPS/red.mp4" 1; chmod 000 "$WORK/videoconfig.ini" ;;
    missing) settings "$WORK/none.mp4" 1 ;;
    zero-byte) : >"$WORK/v.avi"; settings "$WORK/v.avi" 1 ;;
    text-as-avi) echo "not a video" >"$WORK/v.avi"; settings "$WORK/v.avi" 1 ;;
    truncated) cp "$CLIPS/truncated.mp4" "$WORK/v.mp4"; settings "$WORK/v.mp4" 1 ;;
    folder-as-video) mkdir "$WORK/v.mp4"; settings "$WORK/v.mp4" 1 ;;
    *) cp "$CLIPS/red.mp4" "$WORK/v.mp4"; settings "$WORK/v.mp4" "${pause:-1}" ;;
    esac
}

results=()
record() { results+=("$case: $1"); echo "ok  $case: $1"; }

visible() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }

# Settings files that cannot be used: the settings window and nothing else;
# a file of mode 000 that this account still reads (root does) plays.
for row in "garbage settings" "nul-bytes settings" "long-line settings" "folder-for-settings settings" \
    "unreadable-settings player-if-readable" "missing settings" "folder-as-video settings"; do
    read -r case expected <<<"$row"
    launch "$case"
    if [ "$expected" = player-if-readable ]; then
        [ -r "$WORK/videoconfig.ini" ] && expected=player || expected=settings
    fi
    if [ "$expected" = player ]; then window='^Form1$' other='V3.0'; else window='V3.0' other='^Form1$'; fi
    wait_window "$window" >/dev/null || fail "$case: no $expected window: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' ',')"
    # A crash, an error box or the other window would come after the
    # first window: give them time to show before checking that none did.
    sleep 1.5
    alive
    only_ours
    visible "$other" && fail "$case: the other window is shown as well"
    visible "$window" || fail "$case: the $expected window went away"
    escape_ends
    record "$expected window, no crash, no dialog, Escape ended it"
done

# Videos that exist but do not play: black, retried every pause, and played
# once a good file takes their place.
for case in zero-byte text-as-avi truncated; do
    launch "$case"
    wait_window '^Form1$' >/dev/null || fail "$case: no player"
    # Video from the bad file, if any, would show within the first plays
    # and pauses: wait them out before checking that none did.
    sleep 2.5
    alive
    only_ours
    [ "$(centre)" = red ] && [ "$case" != truncated ] && fail "$case: showed video from a bad file"
    target=$(sed -n 's/^filename=//p' "$WORK/videoconfig.ini")
    cp "$CLIPS/red.mp4" "$target.new" && mv "$target.new" "$target"
    wait_colour red 6
    only_ours
    escape_ends
    record "no crash, no dialog, good file played at a later restart"
done

# A good video deleted during a play, and during a pause, then restored.
for case in deleted-during-play deleted-during-pause; do
    pause=2
    launch "$case"
    wait_colour red 6
    if [ "$case" = deleted-during-pause ]; then wait_colour black 4; fi
    rm -f "$WORK/v.mp4"
    # Several pauses and retries without the file: no video may show in
    # any of them, so wait them out before checking.
    sleep 5
    alive
    only_ours
    [ "$(centre)" = red ] && fail "$case: video shown while the file is gone"
    cp "$CLIPS/red.mp4" "$WORK/v.mp4"
    wait_colour red 8
    escape_ends
    record "kept going while the file was gone, played again when restored"
done
unset pause

# A clip with sound on a machine with no sound device still shows video.
case=no-audio-device
WORK=$(program_dir "$binary")
cp "$CLIPS/sound.mp4" "$WORK/v.mp4"
settings "$WORK/v.mp4" 1
start_program
wait_colour red 6
escape_ends
record "video shown without a sound device"

# Escape at every moment of the cycle, with no pause and with the longest.
for row in "escape-during-play 1 red" "escape-during-pause 2 black" "escape-pause-0 0 red" "escape-longest-pause 1860 black"; do
    read -r case pause colour <<<"$row"
    launch "$case"
    wait_colour red 6
    wait_colour "$colour" 6
    escape_ends
    record "Escape during $colour ended the program at once"
done
unset pause

echo "fault table: ${#results[@]} cases"
printf '  %s\n' "${results[@]}"
echo "PASS"
