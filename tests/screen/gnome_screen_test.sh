#!/usr/bin/env bash
# The real program in a real GNOME session (see gnome.sh: GNOME 43 on
# Debian 12, 48 on Debian 13), the player native on Wayland, or through
# XWayland with QT_QPA_PLATFORM=xcb, started as at login: the Activities
# overview is open and the pointer rests where it was moved last. The
# video must show within seconds, with no arrow over it although the
# pointer never moved (where the Shell's screenshots show a window's own
# cursor at all, see below); the overview, opened again, closes again; GNOME
# must not go idle while the player runs, through gnome-session's own
# inhibitions (and does once it has gone); Escape ends the program.
#
#   gnome_screen_test.sh LOOPPLAYER
# Root only (the session runs as a test account it makes); a skip otherwise.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland.sh"
source "$(dirname "$0")/gnome.sh"
binary=$1

trap '[ -n "${XTERM_PID:-}" ] && kill "$XTERM_PID" 2>/dev/null || true; gnome_stop; wayland_cleanup; cleanup' EXIT
gnome_start 1280x720

# arrow_at FILE X Y: whether the pointer's arrow is drawn around X,Y.
arrow_at() {
    [ "$(convert "$1" -crop "40x40+$(($2 - 8))+$(($3 - 8))" \
        -format '%[fx:(maxima.r-minima.r)+(maxima.g-minima.g)+(maxima.b-minima.b) > 0.6]' info:)" = 1 ]
}
# cursor_area X Y: how many pixels the cursor the Shell draws at X,Y covers
# (a screenshot with it against one without).
cursor_area() {
    gnome_shot "$WL/with.png" cursor
    gnome_shot "$WL/without.png"
    compare -metric AE -extract "40x40+$(($1 - 8))+$(($2 - 8))" "$WL/with.png" "$WL/without.png" null: 2>&1 || true
}
# centre: the colour in the middle of the monitor, the pointer left out.
centre() { gnome_shot "$WL/s.png" && colour_name "$(pixel "$WL/s.png" 640 360)"; }
overview() {
    as_user gdbus call --session -d org.gnome.Shell -o /org/gnome/Shell -m org.freedesktop.DBus.Properties.Set \
        org.gnome.Shell OverviewActive "<$1>" >/dev/null
    overview_is() { [ "$(gnome_field overview-active)" = "$1" ]; }
    wait_until 5 overview_is "$1"
}

# As after a login: the overview open, and the pointer where it was last
# moved, its arrow drawn.
[ "$(gnome_field overview-active)" = true ] || fail "the session did not start in the overview: $(gnome_idle)"
gnome_pointer 640 360
arrow=$(cursor_area 640 360)
[ "$arrow" -gt 0 ] || fail "no arrow drawn where the pointer is: the cursor checks would prove nothing"
# Whether a window's own cursor takes the arrow's place here: xterm's
# narrow I-beam over xterm. Mutter 43 shows it; mutter 48 goes on drawing
# its arrow for the remote-desktop pointer the test moves, whatever the
# window under it asks for (re-check on a mutter upgrade). Where it does,
# the cursor checks below would prove nothing and are left out.
overview false || fail "the overview does not close: $(gnome_idle)"
user_command
(cd / && exec "${USER_CMD[@]}" xterm -geometry 200x60+0+0 -bg white) >/dev/null 2>&1 &
XTERM_PID=$!
beam=
for _ in $(seq 10); do
    sleep 0.5
    gnome_pointer 640 360
    beam=$(cursor_area 640 360)
    [ "$beam" -gt 0 ] && [ "$beam" -lt $((arrow * 2 / 3)) ] && break
done
kill "$XTERM_PID"
wait "$XTERM_PID" 2>/dev/null || true
XTERM_PID=
if [ "$beam" -gt 0 ] && [ "$beam" -lt $((arrow * 2 / 3)) ]; then
    cursor_checks=1
else
    cursor_checks=
    echo "the Shell draws its arrow over xterm too ($beam pixels, the arrow $arrow): the cursor checks are left out"
fi
overview true || fail "the overview does not open again: $(gnome_idle)"
gnome_pointer 640 360
# GNOME goes idle after 10 s without input.
as_user gsettings set org.gnome.desktop.session idle-delay 10

make_clip "$WORK/red.mp4" 20 red
printf '[config]\nfilename=%s\nlooptime=1\n' "$WORK/red.mp4" >"$WORK/videoconfig.ini"
chown -R "$WL_USER:" "$WORK"
# Natively on Wayland unless the test's QT_QPA_PLATFORM says xcb (XWayland).
platform=${QT_QPA_PLATFORM:-wayland}
start_player() { start_wl_program ${QT_QPA_PLATFORM:+QT_QPA_PLATFORM=$QT_QPA_PLATFORM}; }

# The video's colour is read away from the pointer, whose arrow the
# screenshots with the cursor may draw at 640,360.
started=$(now_ms)
start_player
shown=
for _ in $(seq 40); do
    gnome_shot "$WL/s.png" cursor
    if [ "$(colour_name "$(pixel "$WL/s.png" 900 500)")" = red ]; then
        shown=$(now_ms)
        break
    fi
done
[ -n "$shown" ] || fail "the video never showed: $(gnome_idle); $(tail -n 3 "$WORK/log")"
grep -q "starts (Qt [0-9.]*, $platform," "$WORK/log" || fail "not on Qt's $platform platform: $(head -n 1 "$WORK/log")"
expect_picture_path "$WORK/log"
login_ms=$((shown - started))
echo "video on screen $login_ms ms after start (screenshots take part of that)"
# About a second on an idle machine (the screenshots' own time included);
# the bound leaves room for a loaded one and still tells a player left
# behind the overview until someone comes.
[ "$login_ms" -lt 10000 ] || fail "the video took $login_ms ms to show"
[ "$(gnome_field overview-active)" = false ] || fail "the overview is still open: $(gnome_idle)"
# No arrow over the video. The control above has just moved the pointer
# through the remote-desktop session, and the first frame may be on the
# screen before the Shell has given the pointer to the player's surface:
# an arrow in the first screenshot must be gone within 3 s.
if [ -n "$cursor_checks" ]; then
    arrow_at "$WL/s.png" 640 360 && echo "at login: an arrow over the first screenshot with the video"
    no_arrow() { gnome_shot "$WL/a.png" cursor && ! arrow_at "$WL/a.png" 640 360; }
    wait_until 3 no_arrow || fail "the arrow is drawn over the video"
fi
[ "$(gnome_field idle-inhibited)" = true ] || fail "GNOME's idleness is not inhibited: $(gnome_idle)"
# Two of the session manager's idle inhibitions (flag 8) are the
# program's: the one GNOME's screen-saver proxy makes for it and its own,
# which holds while that service hangs.
n=$(gnome_py inhibitors loopplayer 8)
[ "$n" = 2 ] || fail "the session manager lists $n idle inhibitions by loopplayer, not 2"

# The overview, opened again (the Super key), closes again.
gnome_key Super_L
overview_closed() { [ "$(gnome_field overview-active)" = false ] && [ "$(centre)" = red ]; }
wait_until 10 overview_closed || fail "the overview, opened again, stayed open over the video: $(gnome_idle)"

# Past the 10 s idle delay without input, while playing and pausing.
sleep 12
state=$(gnome_idle)
grep -q 'session-idle=no' <<<"$state" || fail "GNOME went idle under the player: $state"
! grep -q "nothing here can keep the display awake" "$WORK/log" \
    || fail "the program says that nothing keeps GNOME awake, where gnome-session does"
[ "$(centre)" != other ] || fail "the player is not in front any more"

# gnome_escape_ends PREFIX: Escape, typed into the session, ends the
# player within 3 s with exit status 0; PREFIX opens the failure messages.
gnome_escape_ends() {
    local status
    gnome_key Escape
    for _ in $(seq 30); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$APP_PID" 2>/dev/null && fail "${1}still running 3 s after Escape"
    wait "$APP_PID" && status=0 || status=$?
    APP_PID=
    [ "$status" -eq 0 ] || fail "${1}exit status $status after Escape: $(tail -n 5 "$WORK/log")"
}
gnome_escape_ends ""

# Started again on the desktop (no overview), the pointer resting where a
# person last moved it: the arrow goes once the window is up.
gnome_pointer 640 360
gnome_shot "$WL/s.png" cursor
arrow_at "$WL/s.png" 640 360 || fail "no arrow drawn on the desktop: the cursor check would prove nothing"
started=$(now_ms)
start_player
for _ in $(seq 40); do
    gnome_shot "$WL/s.png" cursor
    [ "$(colour_name "$(pixel "$WL/s.png" 900 500)")" = red ] && break
done
[ "$(colour_name "$(pixel "$WL/s.png" 900 500)")" = red ] || fail "the video never showed from the desktop"
if [ -n "$cursor_checks" ]; then
    arrow_at "$WL/s.png" 640 360 && echo "from the desktop: an arrow over the first screenshot with the video" \
        || echo "from the desktop: no arrow over the first screenshot with the video, $(($(now_ms) - started)) ms"
    arrow_gone() { gnome_shot "$WL/s.png" cursor && ! arrow_at "$WL/s.png" 640 360; }
    wait_until 3 arrow_gone || fail "from the desktop: the arrow stays drawn over the video"
    echo "from the desktop: no arrow $(($(now_ms) - started)) ms after start"
fi
gnome_escape_ends "from the desktop: "

# Without the player, the same session does go idle.
wait_until 20 eval 'gnome_idle | grep -q "session-idle=yes"' \
    || fail "GNOME did not go idle without the player either: the idle check would prove nothing ($(gnome_idle))"
echo "PASS: GNOME Shell $(gnome-shell --version | awk '{print $NF}'): video $login_ms ms after start with the overview closed, ${cursor_checks:+no arrow over the video within 3 s, at login and from the desktop; }the overview closed again when reopened; two idle inhibitions by gnome-session; not idle 12 s past the delay (idle once the player went); ended by Escape"
