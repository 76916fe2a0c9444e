#!/usr/bin/env bash
# Subtitles never show: neither a subtitle file beside the video nor a track
# of the file flagged default and forced, each a white box over the whole
# picture. The same runs check the program's log: its start, each play's
# start and end, the end of the program, skipped steps when the logging
# rules ask for them, none of the engine's terminal output, no line of a
# library's own and no warning from the probes of absent decoders.
source "$(dirname "$0")/lib.sh"
binary=$1

start_x
# No session bus: nothing to inhibit, and none started on the program's behalf.
export DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/bus"
CLIPS=$(mktemp -d)
trap 'rm -rf "$CLIPS"; cleanup' EXIT
make_clip "$CLIPS/red.mp4" 3 red
# Script resolution = picture size: the drawing covers the whole picture.
cat >"$CLIPS/box.ass" <<'EOF'
[Script Info]
ScriptType: v4.00+
PlayResX: 640
PlayResY: 360

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,Arial,20,&H00FFFFFF,&H00FFFFFF,&H00FFFFFF,&H00FFFFFF,0,0,0,0,100,100,0,0,1,0,0,7,0,0,0,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:00.00,0:00:10.00,Default,,0,0,0,,{\an7\pos(0,0)\p1}m 0 0 l 640 0 640 360 0 360{\p0}
EOF
ffmpeg -v error -y -i "$CLIPS/red.mp4" -i "$CLIPS/box.ass" -map 0 -map 1 -c:v copy -c:s ass \
    -disposition:s:0 default+forced "$CLIPS/flagged.mkv"

centre() { shot "$WORK/s.png" && colour_name "$(pixel "$WORK/s.png" 640 360)"; }

now_ms() { date +%s%3N; }
showing() { [ "$(centre)" != black ]; }

# watch_play ENDED: from the first frame of the play after ENDED ended plays
# on, the centre stays red for 1.5 s, or until that play has ended (the
# pause is black; on a slow machine the screenshots may reach it).
watch_play() {
    local c end
    wait_until 10 showing || fail "$case: the video never showed"
    end=$(($(now_ms) + 1500))
    while [ "$(now_ms)" -lt "$end" ]; do
        c=$(centre)
        if [ "$c" != red ]; then
            [ "$c" = black ] && [ "$(grep -c 'play ended after' "$WORK/log")" -gt "$1" ] && return 0
            fail "$case: the centre shows $c, not the red video: a subtitle covers it"
        fi
        sleep 0.2
    done
}

for case in subtitle-file-beside flagged-track; do
    WORK=$(program_dir "$binary")
    if [ "$case" = subtitle-file-beside ]; then
        cp "$CLIPS/red.mp4" "$WORK/v.mp4"
        for name in v.ass v.srt v.zh.srt; do cp "$CLIPS/box.ass" "$WORK/$name"; done
        video=$WORK/v.mp4
    else
        cp "$CLIPS/flagged.mkv" "$WORK/v.mkv"
        video=$WORK/v.mkv
    fi
    printf '[config]\nfilename=%s\nlooptime=1\n' "$video" >"$WORK/videoconfig.ini"
    # The rules as a Qt user gives them: the skipped steps are asked for.
    export QT_LOGGING_RULES="loopplayer.steps.debug=true"
    start_program
    unset QT_LOGGING_RULES
    id=$(wait_window '^Form1$') || fail "$case: no player window"
    watch_play 0
    # The next play, after the pause.
    for _ in $(seq 50); do grep -q 'play ended after' "$WORK/log" && break; sleep 0.1; done
    for _ in $(seq 50); do [ "$(grep -c '^.* loopplayer\.media: playing' "$WORK/log")" -ge 2 ] && break; sleep 0.1; done
    watch_play 1
    expect_escape_ends "$id"

    log=$WORK/log
    expect_line() { grep -Eq "$1" "$log" || { cat "$log" >&2; fail "$case: no log line matching '$1'"; }; }
    expect_line '^[0-9-]{10} [0-9:.]{12} loopplayer\.launch: loopplayer [0-9.]+ starts'
    expect_line "loopplayer\.launch: settings file \"$WORK/videoconfig.ini\": video \"$video\" \(found, playing it\), pause \"1\" s"
    expect_line "loopplayer\.player: video \"$video\", pause 1 s"
    expect_line "loopplayer\.media: playing \"$video\""
    expect_line 'loopplayer\.media: play ended after [0-9]+\.[0-9] s'
    expect_line 'loopplayer\.steps: step skipped: .*EnableFullScreenControls'
    expect_line 'loopplayer\.launch: loopplayer ends \(exit status 0\)$'
    # The engine speaks only through the log: none of its terminal output
    # ("Playing: ...", " (+) Video --vid=1 ...", "VO: ...", "AV: ...",
    # "Exiting... ") and no line of its own.
    if grep -Eq '^(Playing:| +\(\+\)| +\(\*\)|VO:|AO:|AV:|A:|V:|Exiting|\[[a-z/]+\] )' "$log"; then
        cat "$log" >&2
        fail "$case: the engine wrote to the terminal"
    fi
    if grep -v 'loopplayer\.mpv' "$log" | grep -Eq '\[(ffmpeg|cplayer|vo|ao|vd|ad|lavf|demux)[]/]'; then
        cat "$log" >&2
        fail "$case: an engine message outside the log's own category"
    fi
    # Every line is one of the log's, libraries' own lines too; the probes
    # of decoders for hardware this machine lacks are no warning.
    if grep -Evq '^[0-9-]{10} [0-9:.]{12} ' "$log"; then
        cat "$log" >&2
        fail "$case: a line on standard error that is not the log's: $(grep -Ev '^[0-9-]{10} [0-9:.]{12} ' "$log" | head -n 1)"
    fi
    if grep -E ' (warning|error): ' "$log" | grep -Eiq 'cuda|vdpau|libva|vaapi|software renderer'; then
        cat "$log" >&2
        fail "$case: a hardware decoder's probe logged as a warning"
    fi
    echo "ok  $case: no subtitle shown in two plays; start, plays, ends and skipped steps logged"
    rm -rf "$WORK"
done
echo "PASS"
