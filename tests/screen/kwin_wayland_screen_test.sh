#!/usr/bin/env bash
# The real program under KDE's Wayland compositor, kwin_wayland (Plasma's
# session; its output a window of an X server of the test's own, whose
# keyboard and pointer are kwin's): native on Wayland, the video over the
# whole output, black between plays, no cursor where the pointer rests or
# goes, kwin kept from going idle (swayidle's timeout) through the pause,
# and Escape ends it with 0. Then the settings window, drawn with Qt's own
# frame where kwin has no decoration plugin (a bare install), keeps its
# three buttons whole inside the output.
#
#   kwin_wayland_screen_test.sh LOOPPLAYER
# Root only (it runs kwin as a test account it makes); a skip otherwise.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland.sh"
binary=$1

command -v kwin_wayland >/dev/null || { echo "SKIP: kwin_wayland is not installed" >&2; exit 77; }
wayland_account
trap 'wayland_cleanup; cleanup' EXIT
start_wl_x 1280 760

# The packaged binary carries a file capability (CAP_SYS_RESOURCE), which
# a container's bounding set may refuse at exec; a plain copy does without
# it (it only raises kwin's scheduling). kwin's platform plugin is built
# into it and wants to be run under its own name.
mkdir "$WL/kwin"
cp "$(command -v kwin_wayland)" "$WL/kwin/kwin_wayland"
chmod 755 "$WL/kwin" "$WL/kwin/kwin_wayland"

make_clip "$WORK/red.mp4" 2 red
printf '[config]\nfilename=%s\nlooptime=3\n' "$WORK/red.mp4" >"$WORK/videoconfig.ini"
chown -R "$WL_USER:" "$WORK"

WL_ENV=()
as_user_bg "$WL/kwin/kwin_wayland" --x11-display "$WL_X" --socket wayland-kwin --width 1280 --height 720 \
    --no-lockscreen --no-global-shortcuts >"$WL/compositor.log" 2>&1 &
COMPOSITOR_PID=$!
kwin_up() { [ -S "$WL/run/wayland-kwin" ] && [ -n "$(output_windows)" ]; }
wait_until 15 kwin_up || fail "kwin_wayland did not start: $(tail -n 3 "$WL/compositor.log")"
WAYLAND_NAME=wayland-kwin
xdotool windowmove "$(output_windows)" 0 0
focus_outputs

watch_idleness
wait_until 8 test -e "$WL/run/idle" || fail "kwin did not go idle without the program: the idle check would prove nothing"

POINTS="2,2 1277,2 2,717 1277,717 640,360"
start_wl_program
wait_until 10 colours_are red $POINTS || fail "the video does not show over the whole output: $(tail -n 3 "$WORK/log")"
grep -q "starts (Qt [0-9.]*, wayland," "$WORK/log" || fail "not native on Wayland: $(head -n 1 "$WORK/log")"
expect_picture_path "$WORK/log"
wait_until 3 wl_no_cursor_at 1000 200 || fail "a cursor shows over the video where the pointer went"
watch_idleness
wait_until 10 colours_are black $POINTS || fail "no black pause between plays"
wait_until 10 colours_are red $POINTS || fail "the video did not come back after the pause"
[ ! -e "$WL/run/idle" ] || fail "kwin went idle under the program"
wl_expect_escape_ends

# The settings window: no video named, so it shows; its buttons (the
# bottom row of its client area) lie inside the output and are drawn: the
# bottom edge of the window's frame below them, not through them.
printf '[config]\nfilename=\nlooptime=3\n' >"$WORK/videoconfig.ini"
chown "$WL_USER:" "$WORK/videoconfig.ini"
start_wl_program
settings_drawn() {
    wl_shot "$WL/s.png"
    # Something other than kwin's black output shows in the middle.
    [ "$(colour_name "$(pixel "$WL/s.png" 640 360)")" != black ]
}
wait_until 10 settings_drawn || fail "the settings window does not show: $(tail -n 3 "$WORK/log")"
sleep 0.5
wl_shot "$WL/s.png"
# The window's extent on screen: what is not the output's black.
read -r left top width height < <(convert "$WL/s.png" -crop 1280x720+0+0 +repage -fuzz 3% -trim \
    -format '%X %Y %w %h\n' info: | tr -d +)
[ -n "$height" ] || fail "no settings window in the screenshot"
# dark_in ROW ROWS: the share of dark pixels (text) in those rows of the window.
dark_in() {
    convert "$WL/s.png" -crop "${width}x$2+$left+$1" +repage -colorspace gray -threshold 35% -negate \
        -format '%[fx:mean]' info:
}
bottom=$((top + height))
# The buttons' labels lie a little above the window's bottom edge, and its
# last rows (the frame below the buttons) hold no text: a window cut
# through its buttons has text in its last rows.
labels=$(dark_in $((bottom - 60)) 35)
edge=$(dark_in $((bottom - 12)) 12)
awk -v l="$labels" -v e="$edge" 'BEGIN { exit !(l > 0.01 && e < 0.001) }' \
    || fail "the settings window's buttons are not whole (rows $top-$bottom; labels $labels, last rows $edge)"
wl_expect_escape_ends
echo "PASS: kwin_wayland: native, the video over the whole output, black between plays, no cursor, kwin kept from going idle, Escape ended it with 0; the settings window whole with its buttons"
