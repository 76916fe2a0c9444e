#!/usr/bin/env bash
# The real program under Xvfb, the centre pixel read as fast as it changes,
# over two plays each of files without sound, whose picture runs on the
# picture's own clock: slideshows (each picture held 6 s, the position
# standing still all that time), WebM and Matroska that store no length
# (written to a pipe, live), and two TS files joined (the second's times
# start again). Every play shows every frame, first to last, in order; no
# play is stopped.
source "$(dirname "$0")/lib.sh"
binary=$1
pixelpoll=$2

# numbered FILE SECONDS RATE ARGS...: frames of 64x64, frame n's colour its
# number (each channel one of six levels), RATE a second (a fraction for
# stills), then ffmpeg's output ARGS.
numbered() {
    local file=$1 seconds=$2 rate=$3
    shift 3
    ffmpeg -v error -y -f lavfi -i "color=black:size=64x64:rate=$rate:duration=$seconds,format=rgb24,geq=r='20+40*mod(N\,6)':g='20+40*mod(floor(N/6)\,6)':b='20+40*mod(floor(N/36)\,6)'" \
        "$@" "$file"
}

start_x
WORK=$(program_dir "$binary")
h264=(-c:v libx264 -pix_fmt yuv420p)
vp9=(-c:v libvpx-vp9 -pix_fmt yuv420p)
numbered "$WORK/stills.mp4" 12 1/6 "${h264[@]}"
# The engine ends a WebM on its last frame's start: three pictures, 12 s.
numbered "$WORK/stills.webm" 18 1/6 "${vp9[@]}"
numbered "$WORK/piped.webm" 6 25 "${vp9[@]}" -seekable 0
numbered "$WORK/live.mkv" 6 25 "${h264[@]}" -live 1
numbered "$WORK/a.ts" 4 25 "${h264[@]}"
ffmpeg -v error -y -f lavfi -i "color=black:size=64x64:rate=25:duration=4,format=rgb24,geq=r='20+40*mod(N+100\,6)':g='20+40*mod(floor((N+100)/6)\,6)':b='20+40*mod(floor((N+100)/36)\,6)'" \
    "${h264[@]}" "$WORK/b.ts"
cat "$WORK/a.ts" "$WORK/b.ts" >"$WORK/joined.ts"

# clip, frames of a play, seconds to watch (two plays and the start)
for row in "stills.mp4 2 28" "stills.webm 3 28" "piped.webm 150 16" "live.mkv 150 16" "joined.ts 200 20"; do
    read -r clip frames watch <<<"$row"
    watch_plays "$pixelpoll" "$clip" "$watch"
    echo "$clip plays seen:"
    cut -c1-200 "$WORK/plays" | sed 's/^/  /'
    ! grep -E 'stopped|cannot play' "$WORK/log" || fail "$clip: a play was stopped"
    expected="$(seq -s ' ' 0 $((frames - 1)))"
    # The last play may have been cut by the end of the watch.
    complete=$(head -n -1 "$WORK/plays")
    [ "$(grep -c . <<<"$complete")" -ge 2 ] || fail "$clip: fewer than 2 whole plays: $(cut -c1-200 "$WORK/plays")"
    while read -r play; do
        [ "${play% : *}" = "$expected" ] || fail "$clip: a play showed $(cut -c1-300 <<<"$play"), not frames 0 to $((frames - 1))"
    done <<<"$complete"
done
echo "PASS: slideshows, files that store no length and joined TS files without sound, every frame of every play"
