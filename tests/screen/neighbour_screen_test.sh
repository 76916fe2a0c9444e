#!/usr/bin/env bash
# Two outputs (Xorg's dummy driver, xorg-dummy.conf) under a window manager:
# the video on the first, the second black where no window lies. Another
# program's window (a terminal painted green) on the second output,
# activated after the player started, is seen there, above the black,
# and keeps the keyboard through three plays, while the first output shows
# the video all along (sampled) and never the black of a cover. Window
# manager: openbox, xfwm4, marco or kwin. Root only (Xorg's rule for
# configuration files); a skip for anyone else.
source "$(dirname "$0")/lib.sh"
binary=$1
wm=$2

start_xorg "$(dirname "$0")/xorg-dummy.conf" || exit $?
# Anything not covered shows as blue.
xsetroot -solid blue
xrandr --addmode DUMMY1 1024x768 2>/dev/null || true
xrandr --output DUMMY1 --mode 1024x768 --right-of DUMMY0

WORK=$(program_dir "$binary")
start_session_bus
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
case $wm in
    openbox) openbox >"$WORK/wm.log" 2>&1 & ;;
    xfwm4) xfwm4 --compositor=off >"$WORK/wm.log" 2>&1 & ;;
    marco) marco --no-composite >"$WORK/wm.log" 2>&1 & ;;
    kwin) KWIN_COMPOSE=N QT_QPA_PLATFORM=xcb kwin_x11 >"$WORK/wm.log" 2>&1 & ;;
    *) fail "window manager: openbox, xfwm4, marco or kwin, not $wm" ;;
esac
WM_PID=$!
trap 'kill $WM_PID ${DBUS_PID:-} ${TERM_PID:-} 2>/dev/null || true; cleanup' EXIT
wait_until 30 wm_ready || fail "$wm did not start: $(tail -n 3 "$WORK/wm.log")"

make_clip "$WORK/red.mp4" 3 red
printf '[config]\nfilename=%s\nlooptime=0\nscreen=DUMMY0\n' "$WORK/red.mp4" >"$WORK/videoconfig.ini"

# colours X Y...: the colour names of those pixels, from one screenshot.
colours() {
    shot "$WORK/s.png"
    local out=() x y
    while [ $# -gt 0 ]; do
        x=$1 y=$2
        shift 2
        out+=("$(colour_name "$(pixel "$WORK/s.png" "$x" "$y")")")
    done
    echo "${out[*]}"
}
# Where the video plays, where the terminal lies, and a corner of the second
# output that nothing but the black lies over.
VIDEO="640 360"
BESIDE="1560 220"
EMPTY="2200 700"

video_red() { [ "$(colours $VIDEO)" = red ]; }
second_black() { [ "$(colours $EMPTY)" = black ]; }
desktop_wide() { xprop -root _NET_DESKTOP_GEOMETRY | grep -q '= 2304, 768'; }

# xfwm4 started on a server whose size nobody has asked for since the
# second output came takes the desktop for the first output alone, and puts
# a new full-screen window there: the second output's black stays there all
# the same (put back if need be), and the video stays in view.
if [ "$wm" = xfwm4 ] && ! desktop_wide; then
    start_program
    id=$(wait_window '^Form1$') || fail "no player window"
    wait_until 10 video_red || fail "xfwm4 on the first output's size: the video never showed (it shows $(colours $VIDEO)): $(grep -E "desktop|player" "$WORK/log")"
    wait_until 10 second_black || fail "xfwm4 on the first output's size: the second output is not black (it shows $(colours $EMPTY)): $(grep -E "desktop|player" "$WORK/log")"
    samples=0 red=0
    for _ in $(seq 20); do
        read -r video empty <<<"$(colours $VIDEO $EMPTY)"
        samples=$((samples + 1))
        [ "$video" = red ] && red=$((red + 1))
        [ "$empty" = black ] || fail "xfwm4 on the first output's size: sample $samples: the second output shows $empty (the black at $(geometry "$(xdotool search --name "^loopplayer$" | tail -n 1)")): $(grep -E "desktop|player" "$WORK/log")"
    done
    [ $((red * 2)) -ge "$samples" ] || fail "xfwm4 on the first output's size: the video showed in $red of $samples samples"
    expect_escape_ends "$id"
    echo "xfwm4 on the first output's size: the video in $red of $samples samples, the second output black$(grep -q 'placed the black cover' "$WORK/log" && echo ', the black put back')"
fi
# The server's size asked for, as any client would: the window manager
# takes the second output.
xrandr >/dev/null
wait_until 5 desktop_wide || fail "$wm did not take the second output: $(xprop -root _NET_DESKTOP_GEOMETRY)"

# The terminal, painted green through and through, on the second output,
# there before the player starts (xfwm4 puts a window that comes while
# another is full screen and focused on that one's screen, and keeps it
# there).
xterm -geometry 60x12+1400+100 -bg green -fg green -bd green -T beside >/dev/null 2>&1 &
TERM_PID=$!
beside=$(wait_window '^beside$') || fail "the terminal did not open"

start_program
id=$(wait_window '^Form1$') || fail "no player window"
wait_until 10 video_red || fail "the video never showed on the first output (it shows $(colours $VIDEO))"
wait_until 10 second_black || fail "the second output is not black (it shows $(colours $EMPTY)): $(grep -E "desktop|player" "$WORK/log")"
# Activated, as a pager or the program itself would.
wait_until 10 activated "$beside" \
    || fail "the terminal never had the focus (it is in $(xdotool getwindowfocus 2>&1), the terminal at $(outer_geometry "$beside")): $(grep desktop "$WORK/log" | tail -n 3)"
beside_seen() { [ "$(colours $BESIDE)" = green ]; }
wait_until 5 beside_seen \
    || fail "the terminal on the second output is not seen: $(colours $BESIDE) at its place (it is at $(outer_geometry "$beside"); stacking $(xprop -root _NET_CLIENT_LIST_STACKING | cut -d\# -f2), the terminal $(printf 0x%x "$beside")): $(grep -E "desktop|player" "$WORK/log")"

# Three plays of 3 s, sampled all along: the video red (black only for the
# moment between two plays), the terminal seen and with the keyboard, the
# rest of the second output black.
plays_before=$(grep -c 'loopplayer\.media: playing' "$WORK/log")
samples=0 red=0
end=$(( $(date +%s) + 14 ))
while [ "$(date +%s)" -lt "$end" ]; do
    read -r video there empty <<<"$(colours $VIDEO $BESIDE $EMPTY)"
    samples=$((samples + 1))
    [ "$video" = red ] && red=$((red + 1))
    case $video in red | black) ;; *) fail "sample $samples: the first output shows $video, not the video" ;; esac
    [ "$there" = green ] || fail "sample $samples: the terminal is not seen ($there at its place)"
    [ "$empty" = black ] || fail "sample $samples: the second output shows $empty where no window lies"
    input_focus_in "$beside" \
        || fail "sample $samples: the terminal lost the keyboard to $(xdotool getwindowfocus 2>&1): $(grep desktop "$WORK/log" | tail -n 2)"
done
plays=$(( $(grep -c 'loopplayer\.media: playing' "$WORK/log") - plays_before ))
[ "$plays" -ge 3 ] || fail "only $plays plays while the terminal was there"
# A play of 3 s and the moment between two: black in a quarter of the
# samples or so; a cover over the video would make it all of them.
[ $((red * 2)) -ge "$samples" ] || fail "the video showed in $red of $samples samples"
kill "$TERM_PID"
TERM_PID=
wait_until 5 second_black || fail "the second output did not turn black after the terminal closed"
expect_escape_ends "$id"
grep -E 'loopplayer\.(player|desktop)' "$WORK/log" | grep -Ei 'placed|withdrawn' || true
echo "PASS: under $wm, a terminal on the second output seen and with the keyboard through $plays plays; the video in $red of $samples samples; the rest of the second output black"
