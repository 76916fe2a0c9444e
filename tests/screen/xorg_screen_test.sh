#!/usr/bin/env bash
# Real RandR, from Xorg with the dummy driver (xorg-dummy.conf): the player
# re-covers the screen at once when its mode changes (1280x720, 1024x768,
# 1920x1080), while a play shows and during a pause, with and without a
# window manager; a second output is kept black while it is there; the
# setting `screen` puts the video on the output it names; a terminal on the
# other screen keeps its keyboard focus through the plays; and two copies in
# two folders play two videos on two screens. Root only (Xorg's rule for
# configuration files); a skip for anyone else.
source "$(dirname "$0")/lib.sh"
binary=$1

start_xorg "$(dirname "$0")/xorg-dummy.conf" || exit $?
# Anything not covered by the player shows as blue.
xsetroot -solid blue

WORK=$(program_dir "$binary")
make_clip "$WORK/red.mp4" 4 red
make_clip "$WORK/green.mp4" 30 green

# settings DIR CLIP PAUSE [SCREEN]
settings() {
    printf '[config]\nfilename=%s\nlooptime=%s\n' "$WORK/$2" "$3" >"$1/videoconfig.ini"
    [ -z "${4:-}" ] || printf 'screen=%s\n' "$4" >>"$1/videoconfig.ini"
}

# colour_at X Y: the colour name of one pixel of the whole display.
colour_at() {
    shot "$WORK/s.png"
    colour_name "$(pixel "$WORK/s.png" "$1" "$2")"
}

# wait_colour X Y COLOUR [TENTHS]: until that pixel shows COLOUR.
wait_colour() {
    for _ in $(seq "${4:-30}"); do
        [ "$(colour_at "$1" "$2")" = "$3" ] && return 0
        sleep 0.1
    done
    fail "${case:-}: $3 never showed at $1,$2 (it is $(colour_at "$1" "$2"))"
}

# wait_geometry ID "X Y W H"
wait_geometry() {
    for _ in $(seq 30); do
        [ "$(geometry "$1")" = "$2" ] && return 0
        sleep 0.1
    done
    fail "$case: the player window is at $(geometry "$1"), not $2"
}

output() { xrandr --output "$@"; }

# The player re-covers the screen at once at each mode, playing (the
# picture reaches the new edges) and in the pause (black to the corners).
mode_changes() {
    settings "$WORK" red.mp4 4
    start_program
    local id
    id=$(wait_window '^Form1$') || fail "$case: no player window"
    wait_colour 640 360 red
    output DUMMY0 --mode 1024x768
    wait_geometry "$id" "0 0 1024 768"
    # 16:9 in 4:3: the picture spans the width, black bars above and below.
    wait_colour 1020 384 red 20
    wait_colour 2 2 black 20
    # The pause, then the next mode.
    wait_colour 512 384 black 80
    output DUMMY0 --mode 1920x1080
    wait_geometry "$id" "0 0 1920 1080"
    wait_colour 1917 1077 black 20
    wait_colour 2 2 black 20
    # The next play fills the new size.
    wait_colour 1910 540 red 80
    wait_colour 2 2 red 20
    output DUMMY0 --mode 1280x720
    wait_geometry "$id" "0 0 1280 720"
    expect_escape_ends "$id"
}

second_on() {
    xrandr --addmode DUMMY1 1024x768 2>/dev/null || true
    output DUMMY1 --mode 1024x768 --right-of DUMMY0
}

case="no window manager, mode changes"
mode_changes

# A second output that comes and goes while the video plays on the first.
case="no window manager, second output"
settings "$WORK" green.mp4 0
start_program
id=$(wait_window '^Form1$') || fail "$case: no player window"
wait_colour 640 360 green
second_on
wait_colour 1792 384 black
xdotool mousemove 1792 384
sleep 0.3
no_cursor_at 1792 384 || fail "$case: the pointer shows over the black second screen"
[ "$(colour_at 640 360)" = green ] || fail "$case: the video left the first screen"
output DUMMY1 --off
wait_geometry "$id" "0 0 1280 720"
[ "$(colour_at 640 360)" = green ] || fail "$case: the video left the first screen"
expect_escape_ends "$id"

openbox >/dev/null 2>&1 &
WM_PID=$!
trap 'kill $WM_PID ${OTHER_PID:-} 2>/dev/null || true; cleanup' EXIT
wait_until 5 wm_ready || fail "openbox did not start"

case="openbox, mode changes"
mode_changes

# `screen` names the second output: the video there, the first black.
case="openbox, screen=DUMMY1"
second_on
settings "$WORK" green.mp4 0 DUMMY1
start_program
id=$(wait_window '^Form1$') || fail "$case: no player window"
wait_geometry "$id" "1280 0 1024 768"
wait_colour 1792 384 green
wait_colour 640 360 black
xdotool mousemove 640 360
sleep 0.3
no_cursor_at 640 360 || fail "$case: the pointer shows over the black first screen"
expect_escape_ends "$id"

# A terminal on the second screen, as a kiosk form beside the video would
# be, keeps the keyboard through several plays on the first; a window over
# the video loses it to the player.
case="openbox, a window on each screen"
settings "$WORK" red.mp4 0 DUMMY0
start_program
id=$(wait_window '^Form1$') || fail "$case: no player window"
wait_colour 640 360 red
xterm -geometry 80x24+1400+100 -T beside >/dev/null 2>&1 &
TERM_PID=$!
trap 'kill $WM_PID ${OTHER_PID:-} ${TERM_PID:-} ${FOREIGN_PID:-} 2>/dev/null || true; cleanup' EXIT
beside=$(wait_window '^beside$') || fail "$case: the terminal did not open"
# Given the focus as a pager gives it, until it has it.
wait_until 10 activated "$beside" \
    || fail "$case: the terminal never had the focus (it is in $(xdotool getwindowfocus 2>&1), the terminal is $beside at $(outer_geometry "$beside")): $(grep desktop "$WORK/log" | tail -n 3)"
plays_before=$(grep -c 'loopplayer\.media: playing' "$WORK/log")
# Three plays (of 4 s each, and the step between), the focus looked at all
# along.
end=$(( $(date +%s) + 18 ))
while [ "$(date +%s)" -lt "$end" ]; do
    input_focus_in "$beside" || fail "$case: the terminal on the other screen lost the focus to $(xdotool getwindowfocus 2>&1): $(grep desktop "$WORK/log" | tail -n 2)"
    sleep 0.2
done
plays=$(( $(grep -c 'loopplayer\.media: playing' "$WORK/log") - plays_before ))
[ "$plays" -ge 3 ] || fail "$case: only $plays plays while the terminal had the focus"
grep -q 'taking the focus back from XTerm' "$WORK/log" && fail "$case: the player asked for the focus of the terminal"
xmessage -geometry +500+300 "over the video" >/dev/null 2>&1 &
FOREIGN_PID=$!
over=$(wait_window '^xmessage$') || fail "$case: the window over the video did not open"
xdotool windowactivate "$over" 2>/dev/null || true
wait_until 5 input_focus_in "$id" || fail "$case: the focus stayed with the window over the video"
kill "$FOREIGN_PID" "$TERM_PID"
FOREIGN_PID= TERM_PID=
expect_escape_ends -

# Two copies in two folders, one video each on its own screen; when one
# ends, the other blacks out the screen it leaves.
case="openbox, two copies"
OTHER=$(program_dir "$binary")
settings "$WORK" red.mp4 0 DUMMY0
settings "$OTHER" green.mp4 0 DUMMY1
start_program
first=$(wait_window '^Form1$') || fail "$case: no first player window"
wait_colour 640 360 red
(cd / && exec "$OTHER/loopplayer") >"$OTHER/log" 2>&1 &
OTHER_PID=$!
for _ in $(seq 100); do
    second=$(xdotool search --onlyvisible --name '^Form1$' 2>/dev/null | grep -vx "$first" | head -n1 || true)
    [ -n "$second" ] && break
    sleep 0.1
done
[ -n "$second" ] || fail "$case: no second player window"
wait_colour 1792 384 green
# The first copy loops a short clip without a pause, black for a moment
# between its plays: its red must come back on its own screen.
wait_colour 640 360 red
# Each copy ends by its own Escape: the first one is given the focus as a
# pager gives it (openbox may turn a bare focus change back).
first_active() {
    [ "$(active_window)" = "$first" ] && return 0
    xdotool windowactivate "$first" 2>/dev/null || true
    sleep 0.3
    return 1
}
wait_until 10 first_active || fail "$case: the first copy could not be given the focus"
told_before=$(grep -c 'taking the focus back' "$OTHER/log" || true)
expect_escape_ends -
wait_colour 640 360 black
[ "$(colour_at 1792 384)" = green ] || fail "$case: the second video went from the second screen"
# The first copy's windows close one after the other: one change of the
# focus, told once at most.
told=$(( $(grep -c 'taking the focus back' "$OTHER/log" || true) - told_before ))
[ "$told" -le 1 ] || fail "$case: the second copy told $told times of taking the focus back: $(grep desktop "$OTHER/log" | tail -n "$told")"
APP_PID=$OTHER_PID
OTHER_PID=
expect_escape_ends "$second"
rm -rf "$OTHER"
echo "PASS: mode changes during a play and a pause re-covered at once, with and without openbox; a second output black while there; screen= chose the output; a terminal on the other screen kept the focus through $plays plays, a window over the video did not; two copies on two screens"
