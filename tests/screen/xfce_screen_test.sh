#!/usr/bin/env bash
# Under Xfce's window manager and panels (xfwm4, xfce4-panel, with its
# default two panels) the player covers the screen above both panels and
# stays in front while another program's window opens and takes the focus
# (xfwm4 lowers a full-screen window below any window that takes the focus,
# and below its panels); once that window has closed, Escape works without
# a click. Notification bubbles (xfce4-notifyd) draw over the video unless
# do-not-disturb is on, as the README tells kiosk accounts to set it.
source "$(dirname "$0")/lib.sh"
binary=$1

start_x
WORK=$(program_dir "$binary")
# A fresh Xfce configuration, on a session bus of our own (xfconf).
# No accessibility bus: it would outlive the test.
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_CACHE_HOME="$WORK/home/.cache" NO_AT_BRIDGE=1
mkdir -p "$HOME"
start_session_bus
stop_xfce() {
    local p
    for p in ${NOTIFYD_PID:-} ${FOREIGN_PID:-} ${PANEL_PID:-} ${WM_PID:-} ${XFCONF_PID:-}; do
        kill "$p" 2>/dev/null && { wait "$p" 2>/dev/null || true; }
    done
    kill "$DBUS_PID" 2>/dev/null || true
}
trap 'stop_xfce; cleanup' EXIT
# The settings daemon, started here rather than by the bus, so that it ends
# with the test.
"$(sed -n 's/^Exec=//p' /usr/share/dbus-1/services/org.xfce.Xfconf.service)" >"$WORK/xfconfd.log" 2>&1 &
XFCONF_PID=$!
xfwm4 >"$WORK/xfwm4.log" 2>&1 &
WM_PID=$!
wait_until 10 wm_ready || fail "xfwm4 did not start: $(tail -n 3 "$WORK/xfwm4.log")"
xfce4-panel >"$WORK/panel.log" 2>&1 &
PANEL_PID=$!

make_clip "$WORK/red.mp4" 30 red
printf '[config]\nfilename=%s\nlooptime=0\n' "$WORK/red.mp4" >"$WORK/videoconfig.ini"

# Where the default panels are: across the top, and a launcher bar at the
# bottom centre. Both must be on screen before the player starts.
top="640 13"
bottom="640 695"
panels_up=
for _ in $(seq 100); do
    shot "$WORK/s.png"
    if [ "$(colour_name "$(pixel "$WORK/s.png" $top)")" = other ] \
        && [ "$(colour_name "$(pixel "$WORK/s.png" $bottom)")" = other ]; then
        panels_up=1
        break
    fi
    sleep 0.2
done
[ -n "$panels_up" ] || fail "the two panels did not come up: $(tail -n 3 "$WORK/panel.log")"

# video_in_front: the video at the centre and over both panels; else
# $not_at says where it is not.
video_in_front() {
    local p
    shot "$WORK/s.png"
    for p in "640 360" "$top" "$bottom"; do
        # shellcheck disable=SC2086
        [ "$(colour_name "$(pixel "$WORK/s.png" $p)")" = red ] || { not_at=$p; return 1; }
    done
}
# in_front WHAT: video_in_front now.
in_front() { video_in_front || fail "$1: not the video at $not_at"; }

start_program
id=$(wait_window '^Form1$') || fail "no player window"
wait_until 10 video_in_front || fail "after start: not the video at $not_at"

# Another program's window opens over the middle of the screen and takes
# the focus, as a dialog or an updater does.
open_foreign_window
in_front "with a foreign window focused"
player_active() { [ "$(active_window)" = "$id" ]; }
wait_until 5 player_active || fail "the player does not have the focus back: active window $(active_window)"
close_foreign_window "$id"
in_front "after the foreign window closed"

# bubble_shows: whether a notification sent now draws over the video, in
# the top right corner where xfce4-notifyd puts it.
bubble_shows() {
    notify-send -t 1500 "Updates" "are available"
    for _ in $(seq 15); do
        corner_is_video || return 0
        sleep 0.1
    done
    return 1
}
# corner_is_video: nothing but the video where bubbles show.
corner_is_video() {
    shot "$WORK/s.png"
    [ "$(convert "$WORK/s.png" -crop 300x120+980+30 -format '%[fx:minima.r<0.7 || maxima.g>0.3 || maxima.b>0.3]' info:)" = 0 ]
}
"$(sed -n 's/^Exec=//p' /usr/share/dbus-1/services/org.xfce.xfce4-notifyd.Notifications.service)" >"$WORK/notifyd.log" 2>&1 &
NOTIFYD_PID=$!
for _ in $(seq 50); do
    gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.NameHasOwner \
        org.freedesktop.Notifications 2>/dev/null | grep -q true && break
    sleep 0.1
done
bubble_shows || fail "no notification bubble showed over the video (the check would prove nothing)"
wait_until 10 corner_is_video || fail "the notification bubble stayed over the video"
xfconf-query -c xfce4-notifyd -p /do-not-disturb -n -t bool -s true
bubble_shows && fail "a notification bubble showed over the video with do-not-disturb on"

expect_escape_ends -
echo "PASS: over both panels under xfwm4 + xfce4-panel, in front of a focused foreign window, Escape without a click after it closed; notification bubbles kept off by do-not-disturb"
