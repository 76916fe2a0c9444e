#!/usr/bin/env bash
# The real program under sway (two outputs, each a window of an X server of
# the test's own, whose keyboard and pointer are sway's), as on a wlroots
# desktop: native on Wayland with Qt's Wayland plugin, through XWayland
# without it or when QT_QPA_PLATFORM says xcb, never a crash. Each way it
# covers its output full screen (the one `screen` names), keeps the other
# output black, shows no cursor over either, even where the pointer rests
# when it starts, and ends with 0 on Escape; natively it keeps sway from
# going idle (swayidle's timeout) through plays and pauses, and sway goes
# idle once it has gone; through XWayland, where nothing can, the log warns
# of it once. Two copies, in a sway that has both outputs from
# its start, play on the two outputs, and the one left blacks out the
# output the other leaves.
#
#   sway_screen_test.sh LOOPPLAYER
# Root only (it runs sway as a test account it makes); a skip otherwise.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland.sh"
binary=$1

wayland_account
trap 'kill ${FIRST_PID:-} ${SECOND_PID:-} 2>/dev/null || true; wayland_cleanup; cleanup' EXIT
start_wl_x 2304 800
# Anything the program leaves uncovered shows blue.
LEFT_CONFIG="output X11-1 mode 1280x720 position 0 0 bg #0000ff solid_color"
RIGHT_CONFIG="output X11-2 mode 1024x768 position 1280 0 bg #0000ff solid_color"
start_sway "$LEFT_CONFIG
default_border none" 1

make_clip "$WORK/red.mp4" 2 red
chown "$WL_USER:" "$WORK/red.mp4"
# settings [SCREEN]: the red clip, a pause of 3 s.
settings() {
    printf '[config]\nfilename=%s\nlooptime=3\n' "$WORK/red.mp4" >"$WORK/videoconfig.ini"
    [ -z "${1:-}" ] || printf 'screen=%s\n' "$1" >>"$WORK/videoconfig.ini"
    chown "$WL_USER:" "$WORK/videoconfig.ini"
}

# windows: one line per window sway shows: output, title, shell,
# full-screen mode, whether it holds idleness off, pid.
windows() {
    as_user swaymsg -t get_tree | jq -r '.. | objects | select(.type == "output") | .name as $o
        | .. | objects | select((.type == "con" or .type == "floating_con") and .pid != null)
        | "\($o) \(.name) \(.shell) \(.fullscreen_mode) \(.inhibit_idle) \(.pid)"'
}
# player_line PID: that program's player window's line.
player_line() { windows | awk -v p="$1" '$2 == "Form1" && $6 == p'; }
# cover_of PID: the outputs that program's covers are on.
cover_of() { windows | awk -v p="$1" '$2 == "loopplayer" && $6 == p {print $1}' | sort | tr '\n' ' '; }

# Points of each output: where the video shows (the 16:9 clip fills the
# 1280x720 one to its corners, and spans the width of the 1024x768 one with
# black bars above and below), and where only black may show then; where
# the pointer rests and where it goes.
LEFT_VIDEO="2,2 1277,2 2,717 1277,717 640,360"
LEFT_BLACK=""
RIGHT_VIDEO="1282,384 2301,384 1792,384"
RIGHT_BLACK="1282,2 2301,765"
LEFT_ALL="$LEFT_VIDEO"
RIGHT_ALL="$RIGHT_VIDEO $RIGHT_BLACK"
LEFT_POINTER="500 300"
RIGHT_POINTER="1700 300"

# case NAME | VARIABLES | SCREEN | SHELL | the video's output
# Through XWayland one output only: X clients cannot name Wayland outputs
# (XWayland calls them XWAYLAND0...), and sway tiles X windows on the
# focused output whatever place they ask for, so there a cover can take the
# player's output.
cases=(
    "forced xcb|QT_QPA_PLATFORM=xcb||xwayland|LEFT"
    "no Wayland plugin|QT_PLUGINS_HIDDEN=wayland||xwayland|LEFT"
    "no Wayland plugin, forced wayland|QT_PLUGINS_HIDDEN=wayland QT_QPA_PLATFORM=wayland||xwayland|LEFT"
    "default||X11-2|xdg_shell|RIGHT"
    "forced wayland|QT_QPA_PLATFORM=wayland|X11-2|xdg_shell|RIGHT"
)
# The second output comes for the native cases (sway removes no output).
second_output() {
    [ "$(as_user swaymsg -t get_outputs | jq length)" = 2 ] && return 0
    as_user swaymsg create_output >/dev/null
    # shellcheck disable=SC2086
    as_user swaymsg $RIGHT_CONFIG >/dev/null
    x_monitors() { [ "$(as_user xrandr --listmonitors | sed -n 's/^Monitors: //p')" = 2 ]; }
    wait_until 5 x_monitors || fail "sway did not add a second output"
    wait_until 5 place_outputs || fail "no window for sway's second output"
}
for row in "${cases[@]}"; do
    IFS='|' read -r case vars screen shell where <<<"$row"
    if [ "$shell" = xwayland ]; then
        video=$LEFT_VIDEO black=$LEFT_BLACK covered= rest=$LEFT_POINTER away="900 500"
    else
        second_output
        video=$RIGHT_VIDEO black=$RIGHT_BLACK covered=$LEFT_ALL rest=$RIGHT_POINTER away=$LEFT_POINTER
    fi
    settings "$screen"
    want_output=${screen:-X11-1}
    QT_PLUGINS_HIDDEN=
    WL_ENV=()
    for v in $vars; do
        case $v in QT_PLUGINS_HIDDEN=*) QT_PLUGINS_HIDDEN=${v#*=} ;; *) WL_ENV+=("$v") ;; esac
    done
    # The pointer rests where the video will show: sway's arrow shows
    # there on the bare desktop, and goes once the program is there.
    # shellcheck disable=SC2086
    wait_until 3 wl_cursor_at $rest || fail "$case: no cursor shows on the desktop: the cursor checks would prove nothing"
    start_wl_program
    WL_ENV=()
    placed() { read -r out _ sh fs _ _ <<<"$(player_line "$APP_PID")"; [ "$out $sh $fs" = "$want_output $shell 1" ]; }
    wait_until 10 placed \
        || fail "$case: the player is not full screen on $want_output through $shell: $(windows | tr '\n' ';') $(tail -n 3 "$WORK/log")"
    # The video to the edges, the other output black; no cursor where the
    # pointer rested nor where it goes then; then black between plays
    # (longer than swayidle's 2 s without input), then the video again.
    wait_until 10 colours_are red $video || fail "$case: the video does not show over its output"
    expect_picture_path "$WORK/log"
    [ -z "$black$covered" ] || wait_until 5 colours_are black $black $covered || { fail "$case: not black around the video or on the other output: $(windows | tr "\n" ";")"; }
    # shellcheck disable=SC2086
    wait_until 3 wl_no_cursor_at $rest || fail "$case: a cursor shows over the video where the pointer rested"
    # shellcheck disable=SC2086
    wait_until 3 wl_no_cursor_at $away || fail "$case: a cursor shows where the pointer went ($away)"
    if [ "$shell" = xdg_shell ]; then
        read -r _ _ _ _ inhibit _ <<<"$(player_line "$APP_PID")"
        [ "$inhibit" = true ] || fail "$case: the player does not hold sway's idleness off"
        rm -f "$WL/run/idle"
        as_user_bg swayidle -w timeout 2 "touch $WL/run/idle" >/dev/null 2>&1 &
        IDLE_PID=$!
    fi
    wait_until 10 colours_are black $video $black $covered || fail "$case: no black pause between plays"
    wait_until 10 colours_are red $video || fail "$case: the video did not come back after the pause"
    if [ -n "${IDLE_PID:-}" ]; then
        [ ! -e "$WL/run/idle" ] || fail "$case: sway went idle under the player"
    fi
    kill -0 "$APP_PID" 2>/dev/null || fail "$case: the program ended by itself: $(tail -n 3 "$WORK/log")"
    # Through XWayland nothing holds sway's idleness off (and sway has no
    # screen-saver service): the log says so once, and how to run natively.
    told=$(grep -c 'warning: running through XWayland: nothing from here can hold the Wayland compositor.s idle time off.*qt6-wayland' "$WORK/log" || true)
    if [ "$shell" = xwayland ]; then
        [ "$told" = 1 ] || fail "$case: the log tells $told times that nothing holds sway's idleness off: $(grep desktop "$WORK/log")"
    else
        [ "$told" = 0 ] || fail "$case: natively, the log tells that nothing holds sway's idleness off"
        # sway puts a full-screen window on the output it asks for.
        grep -q 'the compositor shows the player on' "$WORK/log" && fail "$case: the log says sway placed the player elsewhere"
    fi
    wl_expect_escape_ends
    if [ -n "${IDLE_PID:-}" ]; then
        wait_until 8 test -e "$WL/run/idle" \
            || fail "$case: sway did not go idle without the player either: the idle check would prove nothing"
        kill "$IDLE_PID" 2>/dev/null || true
        wait "$IDLE_PID" 2>/dev/null || true
        IDLE_PID=
    fi
    echo "$case: full screen on $want_output through $shell, video to its edges, black between plays, the other output black, no cursor, ended by Escape"
done

# Two copies, one on each output, in a sway that has both from its start:
# the first alone covers the other output at once; neither covers the
# other's output; the one left puts a cover full screen on the output the
# other leaves, black.
case="two copies"
stop_compositor
start_sway "$LEFT_CONFIG
$RIGHT_CONFIG
default_border none" 2
OTHER=$WL/other
mkdir "$OTHER"
cp "$binary" "$OTHER/loopplayer"
printf '[config]\nfilename=%s\nlooptime=3\nscreen=X11-1\n' "$WORK/red.mp4" >"$OTHER/videoconfig.ini"
chown -R "$WL_USER:" "$OTHER"
settings X11-2
start_wl_program
FIRST_PID=$APP_PID
first_placed() { [ "$(player_line "$FIRST_PID" | cut -d' ' -f1)" = X11-2 ] && [ "$(cover_of "$FIRST_PID")" = "X11-1 " ]; }
wait_until 10 first_placed || fail "$case: the first copy is not on X11-2 with a cover on X11-1: $(windows | tr '\n' ';')"
wait_until 5 colours_are black $LEFT_ALL || fail "$case: the first copy's cover on X11-1, made as it started, is not black"
WORK_SAVED=$WORK
WORK=$OTHER
start_wl_program
SECOND_PID=$APP_PID
WORK=$WORK_SAVED
both() {
    [ "$(player_line "$FIRST_PID" | cut -d' ' -f1) $(player_line "$SECOND_PID" | cut -d' ' -f1)" = "X11-2 X11-1" ] \
        && [ -z "$(windows | awk '$2 == "loopplayer"')" ]
}
wait_until 10 both || fail "$case: not one player on each output and no cover: $(windows | tr '\n' ';')"
wait_until 10 colours_are red $LEFT_VIDEO || fail "$case: the second copy's video does not show on X11-1"
# focus PID: sway gives the keyboard to that copy's player window.
focus() {
    as_user swaymsg "[pid=$1 title=Form1] focus" >/dev/null
    focused() { [ "$(as_user swaymsg -t get_tree | jq -r '.. | objects | select(.focused == true) | .pid')" = "$1" ]; }
    wait_until 5 focused "$1" || fail "$case: sway did not give copy $1 the keyboard"
}
# The second ends by its Escape.
focus "$SECOND_PID"
wl_expect_escape_ends
left_covered() { [ "$(cover_of "$FIRST_PID")" = "X11-1 " ]; }
wait_until 5 left_covered || fail "$case: the first copy did not cover the output the second left: $(windows | tr '\n' ';')"
wait_until 5 colours_are black $LEFT_ALL || fail "$case: the cover put on the output the second copy left is not black"
APP_PID=$FIRST_PID
focus "$FIRST_PID"
wl_expect_escape_ends
echo "$case: one on each output, a black cover put on the output left at once"

echo "PASS: sway: native with the plugin, through XWayland without it or with xcb forced, never a crash; full screen on the output named, the other black, no cursor, sway kept from idling natively, Escape ends it; two copies on two outputs"
