#!/usr/bin/env bash
# Under a real window manager (openbox or xfwm4) the settings window is
# 5090 twips high outside, with the title bar and borders that window
# manager draws, from the moment it appears; its outer edge is where the
# centring puts it, and Escape ends the program.
#     settings_wm_screen_test.sh BINARY openbox|xfwm4
source "$(dirname "$0")/lib.sh"
binary=$1
wm=$2

start_x
WORK=$(program_dir "$binary")
start_session_bus
case "$wm" in
openbox) openbox >"$WORK/wm.log" 2>&1 & ;;
xfwm4) xfwm4 >"$WORK/wm.log" 2>&1 & ;;
*) fail "no such window manager: $wm" ;;
esac
WM_PID=$!
trap 'kill $WM_PID $DBUS_PID 2>/dev/null || true; cleanup' EXIT
wait_until 10 wm_ready || fail "$wm did not start: $(cat "$WORK/wm.log")"

# 8550 twips wide inside at 15 twips a pixel; the outer edge at
# (19200 - 8505) / 2 and (10800 - 3375) / 2 twips; outside 5090 twips high,
# 339 pixels (+-1).
placed() {
    read -r x y w h <<<"$(outer_geometry "$id")"
    read -r _ _ inner_w inner_h <<<"$(geometry "$id")"
    [ "$x $y $inner_w" = "357 248 570" ] && [ "$h" -ge 338 ] && [ "$h" -le 340 ]
}

start_program
id=$(wait_window 'V3.0') || fail "no settings window under $wm"
first=$(outer_geometry "$id")
wait_until 5 placed || fail "settings window under $wm at $x,$y ${w}x$h outside, ${inner_w}x$inner_h inside"
# It was never shown at another size or place first.
[ "$first" = "$x $y $w $h" ] || fail "settings window under $wm first at $first, then $x $y $w $h"
[ "$h" -gt "$inner_h" ] || fail "no title bar drawn by $wm: ${w}x$h outside, ${inner_w}x$inner_h inside"

expect_escape_ends "$id"
echo "PASS: under $wm the settings window is ${w}x$h outside (${inner_w}x$inner_h inside) at $x,$y, ended on Escape"
