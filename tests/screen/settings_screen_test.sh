#!/usr/bin/env bash
# With no settings file the compact settings window appears where the twips
# put it (no window manager: the geometry is ours alone), and Escape ends
# the program.
source "$(dirname "$0")/lib.sh"
binary=$1
shots=${SCREEN_SHOTS:-}

start_x
WORK=$(program_dir "$binary")
start_program

id=$(wait_window 'V3.0') || fail "no settings window"
sleep 0.5
read -r x y w h <<<"$(geometry "$id")"
# 8550 twips wide at 15 twips a pixel; left (19200 - 8505) / 2 and top
# (10800 - 3375) / 2 twips; the compact height is at most 5090 twips.
[ "$x $y $w" = "357 248 570" ] || fail "settings window at $x,$y width $w"
[ "$h" -le 340 ] && [ "$h" -ge 300 ] || fail "settings window height $h"
shot "$WORK/settings.png"
[ -n "$shots" ] && cp "$WORK/settings.png" "$shots/settings.png"
[ "$(colour_name "$(pixel "$WORK/settings.png" $((x + 285)) $((y + 150)))")" = black ] && fail "nothing drawn in the settings window"

expect_escape_ends "$id"
[ -f "$WORK/videoconfig.ini" ] && fail "a settings file was written without Apply"
echo "PASS: settings window at $x,$y ${w}x$h, ended on Escape"
