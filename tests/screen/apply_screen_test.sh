#!/usr/bin/env bash
# An operator sets the program up from a fresh start with the keyboard
# alone: seconds and minutes from the lists, the path typed, Apply. The
# settings file holds exactly what was chosen, the player covers the screen,
# and Escape ends the program.
source "$(dirname "$0")/lib.sh"
binary=$1
shots=${SCREEN_SHOTS:-}

start_x
WORK=$(program_dir "$binary")
make_clip "$WORK/clip.mp4" 2 red
start_program

id=$(wait_window 'V3.0') || fail "no settings window"
wait_until 5 has_focus "$id" || fail "the settings window never got the keyboard focus"
# The focus starts in the seconds list, which shows 0 with no settings file:
# five Downs choose 5, Tab goes on to the minutes, two Downs choose 2.
press "$id" Down Down Down Down Down Tab Down Down Tab
xdotool type --delay 30 "$WORK/clip.mp4"
[ -n "$shots" ] && shot "$shots/apply-before.png"
press "$id" Tab space

player=$(wait_window '^Form1$') || { cat "$WORK/log" >&2; fail "no player window after Apply"; }
expected=$(printf '[config]\nfilename=%s\nlooptime=125\n' "$WORK/clip.mp4")
actual=$(cat "$WORK/videoconfig.ini" 2>/dev/null) || fail "no videoconfig.ini written"
[ "$actual" = "$expected" ] || fail "videoconfig.ini holds:
$actual"
# No trailing bytes beyond the last line feed, which $(...) would hide.
[ "$(tail -c1 "$WORK/videoconfig.ini" | od -An -c | tr -d ' ')" = '\n' ] || fail "videoconfig.ini does not end in a line feed"
grep -qF "loopplayer.launch: Apply wrote filename=\"$WORK/clip.mp4\", looptime=125 to \"$WORK/videoconfig.ini\"" \
    "$WORK/log" || { cat "$WORK/log" >&2; fail "the log does not say what Apply wrote"; }

read -r x y w h <<<"$(geometry "$player")"
[ "$x $y $w $h" = "0 0 1280 720" ] || fail "player window at $x $y ${w}x$h, not covering the screen"
xdotool search --onlyvisible --name 'V3.0' >/dev/null 2>&1 && fail "the settings window is still shown"
[ -n "$shots" ] && shot "$shots/apply-player.png"

expect_escape_ends "$player"
echo "PASS: 2 min 5 s and the typed path stored, player covering the screen, ended on Escape"
