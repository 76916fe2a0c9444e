#!/usr/bin/env bash
# Another program's window over the video takes the keyboard focus again and
# again, under a window manager that tells of each change of focus several
# times over (marco, KWin): each time the player takes it back, at once for
# the first four, and when the window keeps at it, once its tries are back
# after ten seconds; Escape then ends the program. Window manager: marco or
# kwin.
source "$(dirname "$0")/lib.sh"
binary=$1
wm=$2

start_x
start_session_bus
WORK=$(program_dir "$binary")
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
case $wm in
    # Without compositing, which would want a GPU.
    marco) marco --no-composite >"$WORK/wm.log" 2>&1 & ;;
    kwin) KWIN_COMPOSE=N QT_QPA_PLATFORM=xcb kwin_x11 >"$WORK/wm.log" 2>&1 & ;;
    *) fail "window manager: marco or kwin, not $wm" ;;
esac
WM_PID=$!
trap 'kill $WM_PID ${DBUS_PID:-} ${FOREIGN_PID:-} 2>/dev/null || true; cleanup' EXIT
wait_until 30 wm_ready || fail "$wm did not start: $(tail -n 3 "$WORK/wm.log")"

make_clip "$WORK/green.mp4" 60 green
printf '[config]\nfilename=%s\nlooptime=0\n' "$WORK/green.mp4" >"$WORK/videoconfig.ini"
start_program
id=$(wait_window '^Form1$') || fail "no player window"
wait_until 10 input_focus_in "$id" || fail "the player never had the keyboard focus: $(xdotool getwindowfocus 2>&1)"

xmessage -center "another program" >/dev/null 2>&1 &
FOREIGN_PID=$!
foreign=$(wait_window '^xmessage$') || fail "the foreign window did not open"
wait_until 10 input_focus_in "$id" || fail "the focus did not come back after the foreign window opened"

# Seven thefts as fast as the player answers them: five tries are spent
# within a second or two, so the sixth waits for the first to be ten
# seconds old.
for theft in 1 2 3 4 5 6 7; do
    start=$(date +%s%N)
    xdotool windowactivate "$foreign" 2>/dev/null || true
    wait_until 14 input_focus_in "$id" \
        || fail "theft $theft: the focus stayed with the other window (active $(active_window), focus $(xdotool getwindowfocus 2>&1), player $id, other $foreign): $(grep desktop "$WORK/log" | tail -n 3)"
    took=$(( ($(date +%s%N) - start) / 1000000 ))
    [ "$theft" -gt 4 ] || [ "$took" -le 2000 ] \
        || fail "theft $theft: the focus came back only after $took ms (a change counted more than once?)"
    echo "theft $theft: back after $took ms"
done
grep -q 'leaving the focus with Xmessage for now' "$WORK/log" || fail "the player never gave way to the other window"
expect_escape_ends -
echo "PASS: under $wm, seven thefts of the focus each taken back (the first four at once, the rest when the tries were back), then Escape ended the program"
