#!/usr/bin/env bash
# The real program under Xvfb, as an operator sets it up: a copy in a folder
# of its own with videoconfig.ini beside it. The player covers the screen,
# shows the clip, goes black for the pause, shows the clip again, and ends
# on Escape.
source "$(dirname "$0")/lib.sh"
binary=$1
shots=${SCREEN_SHOTS:-}

start_x
WORK=$(program_dir "$binary")
make_clip "$WORK/red.mp4" 2 red
printf '[config]\nfilename=%s\nlooptime=3\n' "$WORK/red.mp4" >"$WORK/videoconfig.ini"
# The pointer rests mid-screen and never moves: it must not show.
xdotool mousemove 640 360
start_program

id=$(wait_window '^Form1$') || fail "no player window"
expect_picture_path "$WORK/log"
no_cursor_at 640 360 || fail "the pointer shows over the player from its first frame"
read -r x y w h <<<"$(geometry "$id")"
[ "$x $y $w $h" = "0 0 1280 720" ] || fail "player window at $x $y ${w}x$h, not covering the screen"

# Sample the centre and a corner for ~11 s: red, then black, then red again.
start=$(date +%s%N)
seq_colours=""
for _ in $(seq 60); do
    shot "$WORK/s.png"
    now=$(( ($(date +%s%N) - start) / 1000000 ))
    c=$(colour_name "$(pixel "$WORK/s.png" 640 360)")
    corner=$(colour_name "$(pixel "$WORK/s.png" 2 2)")
    case "$c" in red) [ "$corner" = red ] || fail "video does not fill the screen at ${now} ms (corner $corner)";; esac
    [ -n "$shots" ] && [ "$c" != "${last:-}" ] && cp "$WORK/s.png" "$shots/player-$now-$c.png"
    [ "$c" != "${last:-}" ] && seq_colours="$seq_colours $c@$now"
    last=$c
    [ "$now" -gt 11000 ] && break
    sleep 0.1
done
echo "colour changes:$seq_colours"
no_cursor_at 640 360 || fail "the pointer shows over the player"
pattern=$(echo "$seq_colours" | tr ' ' '\n' | sed 's/@.*//' | grep -v '^$' | tr '\n' ' ')
case "$pattern" in
    *"red black red"*) ;;
    *) fail "expected red, black, red; saw: $pattern" ;;
esac
# The black gap lasts about the pause (3 s), judged from the samples.
gap=$(echo "$seq_colours" | tr ' ' '\n' | awk -F@ '$1=="red" && !r {r=1; next} r && $1=="black" && !b {b=$2} b && $1=="red" && !e {e=$2} END {print e-b}')
[ "$gap" -ge 2000 ] && [ "$gap" -le 5000 ] || fail "black gap of $gap ms for a 3 s pause"

# No window manager: nobody has the focus all along, a single state, told
# once at most however many plays end.
told=$(grep -c 'taking the focus back' "$WORK/log" || true)
[ "$told" -le 1 ] || fail "the focus was told taken back $told times: $(grep desktop "$WORK/log" | tail -n 3)"

expect_escape_ends "$id"
echo "PASS: covered the screen, red / black ${gap} ms / red, ended on Escape"
