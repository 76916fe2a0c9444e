#!/usr/bin/env bash
# The real program under Xvfb, the centre pixel read every 2 ms: a play
# that ends goes black at once and stays black for the pause, and every
# play starts on the first frames of the file there is then. The clip is
# red, then green: green right after black would be the last frame of the
# play before coming back. The file is replaced during one pause (the
# new one starts blue) and removed during another (black until it is back).
source "$(dirname "$0")/lib.sh"
binary=$1
pixelpoll=$2

# two_colour_clip FILE FIRST SECOND: 1 s, half a second of each colour.
two_colour_clip() {
    ffmpeg -v error -y -f lavfi -i "color=c=$2:size=640x360:rate=25:duration=0.5" \
        -f lavfi -i "color=c=$3:size=640x360:rate=25:duration=0.5" \
        -filter_complex "[0:v][1:v]concat=n=2:v=1:a=0[v]" -map "[v]" -c:v libx264 -pix_fmt yuv420p "$1"
}

start_x
WORK=$(program_dir "$binary")
two_colour_clip "$WORK/first.mp4" red 0x00c000
two_colour_clip "$WORK/second.mp4" blue 0x00c000
cp "$WORK/first.mp4" "$WORK/video.mp4"
printf '[config]\nfilename=%s\nlooptime=1\n' "$WORK/video.mp4" >"$WORK/videoconfig.ini"
"$pixelpoll" watch 640 360 60 2 >"$WORK/pixels" &
POLL_PID=$!
trap 'kill $POLL_PID 2>/dev/null || true; cleanup' EXIT
start_program

# plays: how many plays have started (a first colour after anything else).
plays() { awk '$2 == "red" || $2 == "blue" { if (!on) n++; on = 1; next } { on = 0 } END { print n + 0 }' "$WORK/pixels"; }
# in_pause N: N plays have started and the screen is black again.
in_pause() { [ "$(plays)" -ge "$1" ] && [ "$(tail -n1 "$WORK/pixels" | cut -d' ' -f2)" = black ]; }
# rename_over SOURCE: SOURCE's bytes become video.mp4 in one step.
rename_over() { cp "$1" "$WORK/video.mp4.new" && mv "$WORK/video.mp4.new" "$WORK/video.mp4"; }

wait_until 30 in_pause 2 || fail "two plays did not come: $(awk '{print $2}' "$WORK/pixels" | tr '\n' ' ')"
rename_over "$WORK/second.mp4"
wait_until 30 in_pause 3 || fail "no third play after the file was replaced"
rm "$WORK/video.mp4"
# It is retried at every pause: three of them with nothing to play.
sleep 4
[ "$(plays)" -eq 3 ] || fail "a play started with the file removed: $(awk '{print $2}' "$WORK/pixels" | tr '\n' ' ')"
rename_over "$WORK/first.mp4"
wait_until 30 in_pause 4 || fail "the file came back and did not play"

id=$(wait_window '^Form1$') || fail "no player window"
expect_picture_path "$WORK/log"
expect_escape_ends "$id"
kill $POLL_PID 2>/dev/null || true

# Colour runs, "other" (a blend at a frame's edge) left out, as
# colour:milliseconds.
runs=$(awk '$2 != "other" { if (c != "" && $2 != c) printf "%s:%d ", c, ($1 - t) / 1e6; if ($2 != c) { c = $2; t = $1 } }' \
    "$WORK/pixels")
echo "colour runs: $runs"
pattern=$(echo "$runs" | tr ' ' '\n' | sed 's/:.*//' | grep -v '^$' | tr '\n' ' ')
case "$pattern" in
    "black red green black red green black blue green black red green "*) ;;
    *) fail "expected black, then red green, red green, blue green (the replaced file), red green, each play after black; saw: $pattern" ;;
esac
# Between plays the pause: one tick, three and more with the file removed.
pauses=$(echo "$runs" | tr ' ' '\n' | awk -F: 'NR > 1 && $1 == "black" { print $2 }' | head -n 3 | tr '\n' ' ')
read -r p1 p2 p3 <<<"$pauses"
for p in "$p1" "$p2"; do
    [ "${p:-0}" -ge 700 ] && [ "$p" -le 2000 ] || fail "black between plays for $p ms with a 1 s pause (all: $pauses)"
done
[ "${p3:-0}" -ge 3000 ] || fail "black for only ${p3:-0} ms while the file was gone (all: $pauses)"
echo "PASS: each play from its first frames, black between them ($pauses ms), replaced and removed file"
