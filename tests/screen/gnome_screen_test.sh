#!/usr/bin/env bash
# The real program in a real GNOME Shell 43 session (Wayland; the player
# native, or through XWayland with QT_QPA_PLATFORM=xcb), headless, started
# as at login: the Activities overview
# is open and the pointer rests where it was moved last. The video must
# show within about a second, with no arrow over it although the pointer
# never moved; the overview, opened again, closes again; GNOME must not go
# idle or start its screen saver while the player runs (and does once it
# has gone); Escape ends the program.
#
#   gnome_screen_test.sh LOOPPLAYER SESSION
# SESSION: the gnome-headless session tool (start/run/shot/key/pointer/idle/
# stop). Run as root; the session installs what it lacks.
source "$(dirname "$0")/lib.sh"
binary=$1
session=$2

[ "$(id -u)" -eq 0 ] || { echo "SKIP: the GNOME session runs only from root" >&2; exit 77; }
[ -x "$session" ] || { echo "SKIP: no session tool at $session" >&2; exit 77; }

now_ms() { date +%s%3N; }
# A folder the session's user can reach.
GDIR=$(mktemp -d /tmp/gnome.XXXXXX)
chmod 755 "$GDIR"
stop_session() {
    [ -n "${GNOME_PID:-}" ] && kill "$GNOME_PID" 2>/dev/null || true
    "$session" stop "$GDIR/s" >/dev/null 2>&1 || true
    rm -rf "$GDIR"
}
trap 'stop_session; cleanup' EXIT

# The session is the stage, not what is tested: one that did not come up
# (a starved machine) is started once more.
"$session" start "$GDIR/s" 1280x720 >"$GDIR/start.log" 2>&1 || {
    echo "GNOME session did not start, once more: $(tail -n 1 "$GDIR/start.log")"
    "$session" stop "$GDIR/s" >/dev/null 2>&1 || true
    "$session" start "$GDIR/s" 1280x720 >"$GDIR/start.log" 2>&1
} || fail "no GNOME session: $(tail -n 3 "$GDIR/start.log")"
idle() { "$session" idle "$GDIR/s"; }
field() { idle | tr ' ' '\n' | sed -n "s/^$1=//p"; }
# idle_inhibitors: how many of gnome-session's inhibitions are loopplayer's
# and hold idleness.
idle_inhibitors() {
    local sm=(gdbus call --session -d org.gnome.SessionManager) n=0 path
    for path in $("$session" run "$GDIR/s" "${sm[@]}" -o /org/gnome/SessionManager -m org.gnome.SessionManager.GetInhibitors \
        | grep -o '/org/gnome/SessionManager/Inhibitor[0-9]*'); do
        "$session" run "$GDIR/s" "${sm[@]}" -o "$path" -m org.gnome.SessionManager.Inhibitor.GetAppId | grep -q "'loopplayer'" \
            && [ $(($("$session" run "$GDIR/s" "${sm[@]}" -o "$path" -m org.gnome.SessionManager.Inhibitor.GetFlags \
                | sed -n 's/.*uint32 \([0-9]*\).*/\1/p') & 8)) -ne 0 ] \
            && n=$((n + 1))
    done
    echo "$n"
}
# gshot FILE: the monitor as a person sees it, the pointer drawn in.
gshot() { "$session" shot "$GDIR/s" "$1" cursor >/dev/null; }
# arrow_at FILE X Y: whether the pointer's arrow is drawn around X,Y.
arrow_at() {
    [ "$(convert "$1" -crop "40x40+$(($2 - 8))+$(($3 - 8))" \
        -format '%[fx:(maxima.r-minima.r)+(maxima.g-minima.g)+(maxima.b-minima.b) > 0.6]' info:)" = 1 ]
}

# As after a login: the overview open, and the pointer where it was last
# moved, its arrow drawn.
[ "$(field overview-active)" = true ] || fail "the session did not start in the overview: $(idle)"
"$session" pointer "$GDIR/s" 640 360 >/dev/null
gshot "$GDIR/before.png"
arrow_at "$GDIR/before.png" 640 360 || fail "no arrow drawn where the pointer is: the cursor check would prove nothing"
[ "$(field overview-active)" = true ] || fail "the overview closed before the player started: $(idle)"
# GNOME goes idle after 10 s without input.
"$session" run "$GDIR/s" gsettings set org.gnome.desktop.session idle-delay 10

# The session's commands start with a clean environment: Mesa's renderer
# override (the test's _fakegpu run) is handed on explicitly.
program=(env ${force_gl_renderer:+force_gl_renderer=$force_gl_renderer} ${QT_QPA_PLATFORM:+QT_QPA_PLATFORM=$QT_QPA_PLATFORM}
    "$GDIR/app/loopplayer")
# Natively on Wayland unless the test's QT_QPA_PLATFORM says xcb (XWayland).
platform=${QT_QPA_PLATFORM:-wayland}

APP=$GDIR/app
mkdir "$APP"
cp "$binary" "$APP/loopplayer"
make_clip "$APP/red.mp4" 20 red
printf '[config]\nfilename=%s\nlooptime=1\n' "$APP/red.mp4" >"$APP/videoconfig.ini"
chmod -R a+rX "$APP"

started=$(now_ms)
"$session" run "$GDIR/s" "${program[@]}" >"$GDIR/app.log" 2>&1 &
GNOME_PID=$!
shown=
for _ in $(seq 40); do
    gshot "$GDIR/s.png"
    if [ "$(colour_name "$(pixel "$GDIR/s.png" 640 360)")" = red ]; then
        shown=$(now_ms)
        break
    fi
done
[ -n "$shown" ] || fail "the video never showed: $(idle)"
grep -q "starts (Qt [0-9.]*, $platform," "$GDIR/app.log" || fail "not on Qt's $platform platform: $(head -n 1 "$GDIR/app.log")"
expect_picture_path "$GDIR/app.log"
login_ms=$((shown - started))
echo "video on screen $login_ms ms after start (screenshots take part of that)"
# About a second here when idle (the screenshots' own time included); the
# bound leaves room for a loaded machine and still tells a player left
# behind the overview until someone comes.
[ "$login_ms" -lt 10000 ] || fail "the video took $login_ms ms to show"
[ "$(field overview-active)" = false ] || fail "the overview is still open: $(idle)"
# No arrow from the first screenshot with the video, the pointer unmoved.
! arrow_at "$GDIR/s.png" 640 360 || fail "the arrow is drawn over the video"
[ "$(field idle-inhibited)" = true ] || fail "GNOME's idleness is not inhibited: $(idle)"
# Two of the session manager's idle inhibitions are the program's: the one
# GNOME's screen-saver proxy makes for it and its own, which holds while
# that service hangs.
[ "$(idle_inhibitors)" = 2 ] || fail "the session manager lists $(idle_inhibitors) idle inhibitions by loopplayer, not 2"

# The overview, opened again (the Super key), closes again.
"$session" key "$GDIR/s" Super_L >/dev/null
closed=
for _ in $(seq 30); do
    [ "$(field overview-active)" = false ] && { gshot "$GDIR/s.png"; [ "$(colour_name "$(pixel "$GDIR/s.png" 640 360)")" = red ] && { closed=1; break; }; }
    sleep 0.2
done
[ -n "$closed" ] || fail "the overview, opened again, stayed open over the video: $(idle)"

# escape_ends PREFIX: Escape, typed into the session, ends the player
# within 3 s with exit status 0; PREFIX opens the failure messages.
escape_ends() {
    local status
    "$session" key "$GDIR/s" Escape >/dev/null
    for _ in $(seq 30); do kill -0 "$GNOME_PID" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$GNOME_PID" 2>/dev/null && fail "${1}still running 3 s after Escape"
    wait "$GNOME_PID" && status=0 || status=$?
    GNOME_PID=
    [ "$status" -eq 0 ] || fail "${1}exit status $status after Escape: $(tail -n 5 "$GDIR/app.log")"
}

# Past the 10 s idle delay without input, while playing and pausing.
sleep 12
state=$(idle)
grep -q 'session-idle=no' <<<"$state" || fail "GNOME went idle under the player: $state"
grep -q 'screensaver-active=false' <<<"$state" || fail "GNOME's screen saver started under the player: $state"
! grep -q "nothing here can keep the display awake" "$GDIR/app.log" \
    || fail "the program says that nothing keeps GNOME awake, where its screen saver does"
gshot "$GDIR/s.png"
[ "$(colour_name "$(pixel "$GDIR/s.png" 640 360)")" != other ] || fail "the player is not in front any more"

escape_ends ""

# Started again on the desktop (no overview), the pointer resting where a
# person last moved it: the arrow goes once the window is up.
"$session" pointer "$GDIR/s" 640 360 >/dev/null
gshot "$GDIR/s.png"
arrow_at "$GDIR/s.png" 640 360 || fail "no arrow drawn on the desktop: the cursor check would prove nothing"
started=$(now_ms)
"$session" run "$GDIR/s" "${program[@]}" >"$GDIR/app.log" 2>&1 &
GNOME_PID=$!
for _ in $(seq 40); do
    gshot "$GDIR/s.png"
    [ "$(colour_name "$(pixel "$GDIR/s.png" 640 360)")" = red ] && break
done
[ "$(colour_name "$(pixel "$GDIR/s.png" 640 360)")" = red ] || fail "the video never showed from the desktop"
arrow_at "$GDIR/s.png" 640 360 && echo "from the desktop: an arrow over the first screenshot with the video" \
    || echo "from the desktop: no arrow over the first screenshot with the video, $(($(now_ms) - started)) ms"
gone=
for _ in $(seq 20); do
    arrow_at "$GDIR/s.png" 640 360 || { gone=$(now_ms); break; }
    sleep 0.1
    gshot "$GDIR/s.png"
done
[ -n "$gone" ] || fail "from the desktop: the arrow stays drawn over the video"
echo "from the desktop: no arrow $((gone - started)) ms after start"
escape_ends "from the desktop: "

# Without the player, the same session does go idle.
went_idle=
for _ in $(seq 40); do
    grep -q 'session-idle=yes' <<<"$(idle)" && { went_idle=1; break; }
    sleep 0.5
done
[ -n "$went_idle" ] || fail "GNOME did not go idle without the player either: the idle check would prove nothing ($(idle))"
echo "PASS: GNOME Shell: video $login_ms ms after start with the overview closed, no arrow over it from the first screenshot, at login and from the desktop; the overview closed again when reopened; two idle inhibitions by gnome-session; not idle 12 s past the delay (idle once the player went); ended by Escape"
