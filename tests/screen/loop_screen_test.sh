#!/usr/bin/env bash
# The real program under Xvfb, the centre pixel read as fast as it changes,
# over several plays of files whose rewind cannot be trusted: an MPEG-TS
# clip with sound and a raw H.264 stream, each frame of its own colour.
# Every play starts on the first frame after black and ends on the last
# one, the frames in order between them, the last on screen for its frame's
# time; the picture is black between plays.
source "$(dirname "$0")/lib.sh"
binary=$1
pixelpoll=$2

# numbered_clip FILE ARGS...: 1 s, 25 frames of 64x64, frame n's colour its
# number (each channel one of six levels), then ffmpeg's output ARGS.
numbered_clip() {
    local file=$1
    shift
    ffmpeg -v error -y -f lavfi -i "color=black:size=64x64:rate=25:duration=1,format=rgb24,geq=r='20+40*mod(N\,6)':g='20+40*mod(floor(N/6)\,6)':b='20+40*floor(N/36)'" \
        "$@" "$file"
}

start_x
WORK=$(program_dir "$binary")
numbered_clip "$WORK/clip.ts" -f lavfi -i "sine=frequency=440:duration=1" -c:v libx264 -pix_fmt yuv420p -c:a aac
numbered_clip "$WORK/clip.h264" -c:v libx264 -pix_fmt yuv420p -f h264

for clip in clip.ts clip.h264; do
    watch_plays "$pixelpoll" "$clip" 9
    echo "$clip plays seen:"
    sed 's/^/  /' "$WORK/plays"
    # The last play may have been cut by the end of the watch.
    complete=$(head -n -1 "$WORK/plays")
    [ "$(wc -l <<<"$complete")" -ge 3 ] || fail "$clip: fewer than 3 whole plays: $(cat "$WORK/plays")"
    : >"$WORK/held_$clip"
    while read -r play; do
        held=${play##*: }
        play=${play% : *}
        first=${play%% *}
        final=${play##* }
        [ "$first" = 0 ] || fail "$clip: a play started at frame $first, not its first: $play"
        [ "$final" = 24 ] || fail "$clip: a play ended at frame $final, not its last: $play"
        in_order=$(tr ' ' '\n' <<<"$play" | awk 'NR > 1 && $1 <= prev { bad = 1 } { prev = $1 } END { print bad ? "no" : "yes" }')
        [ "$in_order" = yes ] || fail "$clip: frames out of order (an old frame came back): $play"
        # 40 ms a frame; the screen is read every few microseconds. A last
        # frame cut short by the end shows for a ms or two; one play on a
        # starved machine may lose some of its hold to a late draw, so each
        # play is held to a third of the frame and the plays together to
        # three quarters of it.
        [ "$held" -ge 13 ] || fail "$clip: the last frame was on screen for $held ms, not its 40 ms: $play"
        echo "$held" >>"$WORK/held_$clip"
    done <<<"$complete"
    median=$(sort -n "$WORK/held_$clip" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    [ "$median" -ge 30 ] || fail "$clip: the last frames were on screen for a median of $median ms, not their 40 ms: $(tr '\n' ' ' <"$WORK/held_$clip")"
done
echo "PASS: every play of the TS and the raw H.264 file from its first frame to its last, its last for its time, black between"
