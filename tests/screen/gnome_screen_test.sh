#!/usr/bin/env bash
# The real program in a real GNOME session (see gnome.sh: GNOME 43 on
# Debian 12, 48 on Debian 13), the player native on Wayland, or through
# XWayland with QT_QPA_PLATFORM=xcb, started as at login: the Activities
# overview is open and the pointer rests where it was moved last. The
# video must show within seconds, with no arrow over it although the
# pointer never moved; the overview, opened again, closes again; GNOME
# must not go idle while the player runs, through gnome-session's own
# inhibitions (and does once it has gone); Escape ends the program.
#
#   gnome_screen_test.sh LOOPPLAYER
# Root only (the session runs as a test account it makes); a skip otherwise.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland.sh"
source "$(dirname "$0")/gnome.sh"
binary=$1

trap 'gnome_stop; wayland_cleanup; cleanup' EXIT
gnome_start 1280x720

# arrow_at FILE X Y: whether the pointer's arrow is drawn around X,Y.
arrow_at() {
    [ "$(convert "$1" -crop "40x40+$(($2 - 8))+$(($3 - 8))" \
        -format '%[fx:(maxima.r-minima.r)+(maxima.g-minima.g)+(maxima.b-minima.b) > 0.6]' info:)" = 1 ]
}
# centre: the colour in the middle of the monitor, the pointer left out.
centre() { gnome_shot "$WL/s.png" && colour_name "$(pixel "$WL/s.png" 640 360)"; }

# As after a login: the overview open, and the pointer where it was last
# moved, its arrow drawn.
[ "$(gnome_field overview-active)" = true ] || fail "the session did not start in the overview: $(gnome_idle)"
gnome_pointer 640 360
gnome_shot "$WL/before.png" cursor
arrow_at "$WL/before.png" 640 360 || fail "no arrow drawn where the pointer is: the cursor check would prove nothing"
[ "$(gnome_field overview-active)" = true ] || fail "the overview closed before the player started: $(gnome_idle)"
# GNOME goes idle after 10 s without input.
as_user gsettings set org.gnome.desktop.session idle-delay 10

make_clip "$WORK/red.mp4" 20 red
printf '[config]\nfilename=%s\nlooptime=1\n' "$WORK/red.mp4" >"$WORK/videoconfig.ini"
chown -R "$WL_USER:" "$WORK"
# Natively on Wayland unless the test's QT_QPA_PLATFORM says xcb (XWayland).
platform=${QT_QPA_PLATFORM:-wayland}
start_player() { start_wl_program ${QT_QPA_PLATFORM:+QT_QPA_PLATFORM=$QT_QPA_PLATFORM}; }

started=$(now_ms)
start_player
shown=
for _ in $(seq 40); do
    gnome_shot "$WL/s.png" cursor
    if [ "$(colour_name "$(pixel "$WL/s.png" 640 360)")" = red ]; then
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
# No arrow from the first screenshot with the video, the pointer unmoved.
! arrow_at "$WL/s.png" 640 360 || fail "the arrow is drawn over the video"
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
    [ "$(colour_name "$(pixel "$WL/s.png" 640 360)")" = red ] && break
done
[ "$(colour_name "$(pixel "$WL/s.png" 640 360)")" = red ] || fail "the video never showed from the desktop"
arrow_at "$WL/s.png" 640 360 && echo "from the desktop: an arrow over the first screenshot with the video" \
    || echo "from the desktop: no arrow over the first screenshot with the video, $(($(now_ms) - started)) ms"
arrow_gone() { gnome_shot "$WL/s.png" cursor && ! arrow_at "$WL/s.png" 640 360; }
wait_until 3 arrow_gone || fail "from the desktop: the arrow stays drawn over the video"
echo "from the desktop: no arrow $(($(now_ms) - started)) ms after start"
gnome_escape_ends "from the desktop: "

# Without the player, the same session does go idle.
wait_until 20 eval 'gnome_idle | grep -q "session-idle=yes"' \
    || fail "GNOME did not go idle without the player either: the idle check would prove nothing ($(gnome_idle))"
echo "PASS: GNOME Shell $(gnome-shell --version | awk '{print $NF}'): video $login_ms ms after start with the overview closed, no arrow over it from the first screenshot, at login and from the desktop; the overview closed again when reopened; two idle inhibitions by gnome-session; not idle 12 s past the delay (idle once the player went); ended by Escape"
