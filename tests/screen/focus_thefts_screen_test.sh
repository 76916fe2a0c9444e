#!/usr/bin/env bash
# Another program's window over the video takes the keyboard focus again and
# again. Window managers tell of one activation several times over (marco,
# KWin) or as two or three changes within a moment (openbox: the window,
# then nobody): each activation is one theft. Three rounds:
# - seven thefts, a moment apart: each time the player
#   takes the focus back, at once for the first four, and when the window
#   keeps at it, once its tries are back after ten seconds; Escape then ends
#   the program;
# - five thefts, the player gives way, and the window closes: one Escape a
#   second later ends the program with 0 (the fight went with the window);
# - three thefts, then the window closes: one Escape a second later ends the
#   program with 0 (the focus came back at once, not when tries were back).
# Window manager: marco, kwin, openbox, xfwm4, or none (no window manager:
# only the last round, its thefts by the X input focus itself, which
# nothing gives back until the window closes).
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
    openbox) openbox >"$WORK/wm.log" 2>&1 & ;;
    xfwm4) xfwm4 --compositor=off >"$WORK/wm.log" 2>&1 & ;;
    none) sleep infinity & ;;
    *) fail "window manager: marco, kwin, openbox, xfwm4 or none, not $wm" ;;
esac
WM_PID=$!
trap 'kill $WM_PID ${DBUS_PID:-} ${FOREIGN_PID:-} 2>/dev/null || true; cleanup' EXIT
[ "$wm" = none ] || wait_until 30 wm_ready || fail "$wm did not start: $(tail -n 3 "$WORK/wm.log")"

make_clip "$WORK/green.mp4" 60 green
printf '[config]\nfilename=%s\nlooptime=0\n' "$WORK/green.mp4" >"$WORK/videoconfig.ini"

# start_round: the player, with the keyboard focus; sets id.
start_round() {
    start_program
    id=$(wait_window '^Form1$') || fail "$case: no player window"
    [ "$wm" != none ] || wait_until 10 has_focus "$id"
    wait_until 10 input_focus_in "$id" || fail "$case: the player never had the keyboard focus: $(xdotool getwindowfocus 2>&1)"
}

# open_thief: another program's window over the video; sets foreign.
open_thief() {
    xmessage -center "another program" >/dev/null 2>&1 &
    FOREIGN_PID=$!
    foreign=$(wait_window '^xmessage$') || fail "$case: the foreign window did not open"
}

# steal: the other window is activated (as a pager would, or with no window
# manager given the X input focus).
steal() {
    if [ "$wm" = none ]; then
        xdotool windowfocus "$foreign" 2>/dev/null || true
    else
        xdotool windowactivate "$foreign" 2>/dev/null || true
    fi
}

# focus_back THEFT SECONDS: the player has the keyboard focus again within SECONDS.
focus_back() {
    wait_until "$2" input_focus_in "$id" \
        || fail "$case: theft $1: the focus stayed with the other window (active $(active_window), focus $(xdotool getwindowfocus 2>&1), player $id, other $foreign): $(grep desktop "$WORK/log" | tail -n 3)"
}

if [ "$wm" != none ]; then
    case="$wm, seven thefts"
    start_round
    open_thief
    wait_until 10 input_focus_in "$id" || fail "$case: the focus did not come back after the foreign window opened"
    # Seven thefts, each a moment after the player took the focus back (what
    # comes within that moment is the same theft): five tries are spent
    # within a second or two, so the sixth waits for the first to be ten
    # seconds old.
    for theft in 1 2 3 4 5 6 7; do
        sleep 0.3
        start=$(date +%s%N)
        steal
        focus_back "$theft" 14
        took=$(( ($(date +%s%N) - start) / 1000000 ))
        [ "$theft" -gt 4 ] || [ "$took" -le 2000 ] \
            || fail "$case: theft $theft: the focus came back only after $took ms (a change counted more than once?)"
        echo "$case: theft $theft: back after $took ms"
    done
    grep -q "leaving the focus with Xmessage for now" "$WORK/log" || fail "$case: the player never gave way to the other window: $(grep desktop "$WORK/log")"
    expect_escape_ends -
    kill "$FOREIGN_PID" 2>/dev/null || true
    wait "$FOREIGN_PID" 2>/dev/null || true
    FOREIGN_PID=

    case="$wm, the window it gave way to closes"
    start_round
    open_thief
    wait_until 10 input_focus_in "$id" || fail "$case: the focus did not come back after the foreign window opened"
    # Thefts until the tries are spent (whether the window's opening took
    # the focus and used one is the window manager's choice).
    gave_way() { grep -q "leaving the focus with Xmessage for now" "$WORK/log"; }
    back_or_gave_way() { input_focus_in "$id" || gave_way; }
    for theft in 1 2 3 4 5 6; do
        sleep 0.3
        steal
        wait_until 3 back_or_gave_way || focus_back "$theft" 0
        gave_way && break
    done
    gave_way || fail "$case: the player did not give way: $(grep desktop "$WORK/log" | tail -n 3)"
    kill "$FOREIGN_PID"
    wait "$FOREIGN_PID" 2>/dev/null || true
    FOREIGN_PID=
    sleep 1
    expect_escape_ends - 30
fi

case="$wm, three thefts and the window closes"
start_round
open_thief
for theft in 1 2 3; do
    steal
    if [ "$wm" = none ]; then
        wait_until 5 input_focus_in "$foreign" || fail "$case: theft $theft: the other window never had the focus"
    elif [ "$theft" -lt 3 ]; then
        # Given time to take it, then back with the player.
        sleep 0.3
        focus_back "$theft" 5
    fi
done
# The third time the window closes as soon as it has the focus.
kill "$FOREIGN_PID"
wait "$FOREIGN_PID" 2>/dev/null || true
FOREIGN_PID=
sleep 1
expect_escape_ends - 30
echo "PASS: under $wm, each theft of the focus counted once and taken back, and the first Escape after the stealing window closed ended the program"
