# Shared by the native Wayland screen tests, after lib.sh: a test account
# (sway refuses root; the desktops run as the person logged in), its
# runtime folder and a copy of the program it can run, the compositors,
# screenshots, keys and idleness.

WL_USER=${LOOPPLAYER_WAYLAND_USER:-loopplayer-wl}

# wayland_account: the test account (made when missing) and a folder of the
# test's own, $WL, that it can reach: $WL/run its XDG_RUNTIME_DIR, $WL/home
# its HOME, $WL/app the program's folder. Exits 77 unless root.
wayland_account() {
    [ "$(id -u)" -eq 0 ] || { echo "SKIP: the Wayland screen tests make a test account and run the compositors as it: root only" >&2; exit 77; }
    id "$WL_USER" >/dev/null 2>&1 \
        || useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$WL_USER"
    WL_UID=$(id -u "$WL_USER")
    WL_GID=$(id -g "$WL_USER")
    WL=$(mktemp -d /tmp/wayland-test.XXXXXX)
    chmod 755 "$WL"
    mkdir "$WL/run" "$WL/home" "$WL/app"
    chown "$WL_USER:" "$WL/run" "$WL/home" "$WL/app"
    chmod 700 "$WL/run"
    WORK=$WL/app
    cp "$binary" "$WORK/loopplayer"
    chown "$WL_USER:" "$WORK/loopplayer"
    # The session's bus, as a desktop session has one.
    local bus
    bus=$(as_user dbus-daemon --session --fork --print-address=1 --print-pid=1)
    WL_BUS=$(sed -n 1p <<<"$bus")
    WL_BUS_PID=$(sed -n 2p <<<"$bus")
}

# user_command: USER_CMD, the start of a command line that runs what
# follows it as the test account, with a clean environment of the
# session's (WAYLAND_DISPLAY, DISPLAY once XWayland is up, SWAYSOCK under
# sway) plus what WL_ENV holds; force_gl_renderer is passed on, for the
# real-GPU path.
WL_ENV=()
user_command() {
    USER_CMD=(setpriv --reuid="$WL_UID" --regid="$WL_GID" --clear-groups -- env -i HOME="$WL/home"
        XDG_RUNTIME_DIR="$WL/run" PATH=/usr/bin:/bin LANG=C.UTF-8)
    [ -z "${WAYLAND_NAME:-}" ] || USER_CMD+=(WAYLAND_DISPLAY="$WAYLAND_NAME")
    [ -z "${XWAYLAND_DISPLAY:-}" ] || USER_CMD+=(DISPLAY="$XWAYLAND_DISPLAY")
    [ -z "${SWAYSOCK:-}" ] || USER_CMD+=(SWAYSOCK="$SWAYSOCK")
    [ -z "${force_gl_renderer:-}" ] || USER_CMD+=(force_gl_renderer="$force_gl_renderer")
    [ -z "${WL_BUS:-}" ] || USER_CMD+=(DBUS_SESSION_BUS_ADDRESS="$WL_BUS")
    USER_CMD+=("${WL_ENV[@]}")
}
# as_user CMD...: CMD so.
as_user() {
    user_command
    "${USER_CMD[@]}" "$@"
}
# as_user_bg CMD... &: the same in the background, $! its process.
as_user_bg() {
    user_command
    exec "${USER_CMD[@]}" "$@"
}

# wait_socket NAME: the compositor's socket NAME is in the runtime folder.
wait_socket() {
    for _ in $(seq 100); do
        [ -S "$WL/run/$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# start_wl_x WIDTH HEIGHT: the X server the compositor shows its outputs
# in, each output a window of it (the compositor on its X11 backend, as a
# nested desktop runs): Xvfb with a black root of that size (some rows
# more than the outputs need, see wl_pointer_to), whose
# pointer and keyboard are the compositor's input devices (xdotool), whose
# screen is what the outputs show, cursor included. At display 100 or
# above: the first 33 are where the compositors' XWayland looks for one,
# and other tests' servers take the lowest free. Exports DISPLAY for the
# test's own X tools; sets WL_X and XVFB_PID.
start_wl_x() {
    local n fd_file
    fd_file=$(mktemp)
    for n in $(seq 100 199); do
        { [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; } && continue
        Xvfb ":$n" -displayfd 3 -screen 0 "${1}x${2}x24" -br -nolisten tcp -noreset 3>"$fd_file" >/dev/null 2>&1 &
        XVFB_PID=$!
        for _ in $(seq 50); do
            [ -s "$fd_file" ] && break
            kill -0 "$XVFB_PID" 2>/dev/null || break
            sleep 0.1
        done
        [ -s "$fd_file" ] && break
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=
    done
    rm -f "$fd_file"
    [ -n "$XVFB_PID" ] || fail "no X server for the compositor: displays 100 to 199 all taken"
    WL_X=:$n
    WL_X_HEIGHT=$2
    export DISPLAY=$WL_X
}

# compositor_env: WL_ENV for a wlroots compositor on start_wl_x's server:
# its X11 backend, software rendering.
compositor_env() { WL_ENV=(DISPLAY="$WL_X" WLR_BACKENDS=x11 WLR_RENDERER=pixman "$@"); }

# start_sway CONFIG OUTPUTS: sway with that many outputs (X11-1...) and the
# configuration lines CONFIG, as the test account, on start_wl_x's server;
# sets COMPOSITOR_PID, WAYLAND_NAME, SWAYSOCK and XWAYLAND_DISPLAY, and
# places the outputs' windows as their outputs lie.
start_sway() {
    printf '%s\n' "$1" >"$WL/sway.conf"
    chmod 644 "$WL/sway.conf"
    local WL_ENV
    compositor_env WLR_X11_OUTPUTS="$2"
    as_user_bg sway -c "$WL/sway.conf" >"$WL/compositor.log" 2>&1 &
    COMPOSITOR_PID=$!
    local sock=
    for _ in $(seq 100); do
        sock=$(ls "$WL"/run/sway-ipc.*.sock 2>/dev/null | head -n1 || true)
        [ -n "$sock" ] && break
        sleep 0.1
    done
    [ -n "$sock" ] || fail "sway did not start: $(tail -n 3 "$WL/compositor.log")"
    WAYLAND_NAME=$(basename "$(ls "$WL"/run/wayland-* | grep -v lock | head -n1)")
    SWAYSOCK=$sock
    # XWayland's display, as sway gives it to what it starts.
    as_user swaymsg exec "echo \$DISPLAY >$WL/run/xdisplay" >/dev/null
    wait_until 5 test -s "$WL/run/xdisplay" || fail "sway gave no X display"
    XWAYLAND_DISPLAY=$(cat "$WL/run/xdisplay")
    wait_until 5 place_outputs || fail "sway's $2 output windows did not come"
    focus_outputs
}

# stop_compositor: the compositor ends, and what it left in the runtime
# folder goes, for another to start.
stop_compositor() {
    kill "$COMPOSITOR_PID" 2>/dev/null || true
    wait "$COMPOSITOR_PID" 2>/dev/null || true
    COMPOSITOR_PID=
    rm -f "$WL"/run/sway-ipc.*.sock "$WL"/run/wayland-* "$WL/run/xdisplay"
    XWAYLAND_DISPLAY= SWAYSOCK= WAYLAND_NAME=
}

# output_windows: the compositor's output windows on start_wl_x's server,
# in the order they were made (X11-1 first).
output_windows() {
    xwininfo -root -children | awk '$1 ~ /^0x/ {print $1}' | while read -r id; do echo $((id)); done | sort -n
}

# place_outputs: each of sway's output windows moved to where its output
# lies in the layout (the backend opens them all at the corner), so that
# the X screen shows the layout; false while sway has outputs without a
# window.
place_outputs() {
    local places ids i
    mapfile -t places < <(as_user swaymsg -t get_outputs \
        | jq -r 'sort_by(.name | ltrimstr("X11-") | tonumber)[] | "\(.rect.x) \(.rect.y)"')
    mapfile -t ids < <(output_windows)
    [ "${#ids[@]}" -gt 0 ] && [ "${#ids[@]}" = "${#places[@]}" ] || return 1
    for i in "${!ids[@]}"; do
        # shellcheck disable=SC2086
        xdotool windowmove "${ids[$i]}" ${places[$i]}
    done
}

# wl_shot FILE: what the outputs show, the cursor left out (X's screen).
wl_shot() { shot "$1"; }

# colours_are COLOUR X,Y...: every point of a screenshot shows COLOUR.
colours_are() {
    local want=$1 p
    shift
    wl_shot "$WL/s.png"
    for p in $*; do
        [ "$(colour_name "$(pixel "$WL/s.png" "${p%,*}" "${p#*,}")")" = "$want" ] || return 1
    done
}

# focus_outputs: the X keyboard focus given to the compositor's first
# output window, for good: the compositor's keyboard from then on. Once,
# before the program comes: a window that loses the X focus and gets it
# back passes that on as its own focus leaving the client and coming
# back, and the pointer's moves would take a focus that follows it.
focus_outputs() {
    focused_output() {
        local first
        first=$(output_windows | head -n1)
        [ -n "$first" ] && xdotool windowfocus "$first" 2>/dev/null && [ "$(xdotool getwindowfocus)" = "$first" ]
    }
    wait_until 5 focused_output || fail "no output window of the compositor takes the X focus"
}

# wl_key KEY: a key typed on the compositor's keyboard (see focus_outputs).
wl_key() { xdotool key "$1"; }

# wl_pointer_to X Y: the compositor's pointer moved to that point of the
# layout, coming from the X screen's last row, below the outputs: it enters
# the output's window (weston's X11 backend follows a pointer only once it
# has seen it come in), and moves even when it was there.
wl_pointer_to() { xdotool mousemove "$1" "$((WL_X_HEIGHT - 1))" mousemove "$1" "$2"; }

# wl_cursor_at X Y: the pointer moved to that point of the layout; true
# when a cursor shows around it on the screen, as a person sees it.
# wl_no_cursor_at X Y: the same, true when none shows.
wl_cursor_at() { wl_pointer_to "$1" "$2" && ! no_cursor_at "$1" "$2"; }
wl_no_cursor_at() { wl_pointer_to "$1" "$2" && no_cursor_at "$1" "$2"; }

# start_wl_program [VAR=VALUE...]: the copy in $WORK as the test account,
# from /, with those variables; output to $WORK/log, APP_PID set. With
# QT_PLUGINS_HIDDEN=wayland, Qt's Wayland plugins are not there for it, as
# on a machine without qt6-wayland: a qt.conf beside the copy points Qt at a
# plugin folder of the test's own, which holds the others only. (A mount
# over Qt's own folder would need a mount namespace, which a chroot, as on
# a fresh-machine check, cannot make.)
start_wl_program() {
    rm -f "$WORK/qt.conf"
    if [ "${QT_PLUGINS_HIDDEN:-}" = wayland ]; then
        local dir sub
        dir=$(dirname "$(dirname "$(find /usr/lib -path '*/qt6/plugins/platforms/libqxcb.so' | head -n1)")")
        rm -rf "$WL/plugins"
        mkdir -p "$WL/plugins/platforms"
        for sub in "$dir"/*/; do
            sub=$(basename "$sub")
            case $sub in platforms | wayland-*) ;; *) ln -s "$dir/$sub" "$WL/plugins/$sub" ;; esac
        done
        find "$dir/platforms" -maxdepth 1 -name '*.so' ! -name 'libqwayland*' -exec cp {} "$WL/plugins/platforms/" \;
        printf '[Paths]\nPrefix=/usr\nPlugins=%s\n' "$WL/plugins" >"$WORK/qt.conf"
    fi
    user_command
    (cd / && exec "${USER_CMD[@]}" "$@" "$WORK/loopplayer") >"$WORK/log" 2>&1 &
    APP_PID=$!
}

# wl_expect_escape_ends [TENTHS]: Escape, typed, ends the program within
# TENTHS tenths of a second (default 30) with exit status 0.
wl_expect_escape_ends() {
    local status
    wl_key Escape
    for _ in $(seq "${1:-30}"); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$APP_PID" 2>/dev/null && fail "${case:+$case: }still running $(( ${1:-30} / 10 )) s after Escape"
    wait "$APP_PID" && status=0 || status=$?
    APP_PID=
    [ "$status" -eq 0 ] || { tail -n 5 "$WORK/log" >&2; fail "${case:+$case: }exit status $status after Escape"; }
}

# watch_idleness: idleness watched anew by swayidle (2 s timeout) on the
# compositor, its sign $WL/run/idle; IDLE_PID its process (a compositor
# tells a watcher of an idle time's end only once it is no longer held
# off, so each watch starts fresh).
watch_idleness() {
    if [ -n "${IDLE_PID:-}" ]; then
        kill "$IDLE_PID" 2>/dev/null || true
        wait "$IDLE_PID" 2>/dev/null || true
    fi
    rm -f "$WL/run/idle"
    as_user_bg swayidle -w timeout 2 "touch $WL/run/idle" >/dev/null 2>&1 &
    IDLE_PID=$!
}

wayland_cleanup() {
    [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null || true
    [ -n "${IDLE_PID:-}" ] && kill "$IDLE_PID" 2>/dev/null || true
    if [ -n "${COMPOSITOR_PID:-}" ]; then
        kill "$COMPOSITOR_PID" 2>/dev/null && wait "$COMPOSITOR_PID" 2>/dev/null || true
    fi
    [ -n "${WL_BUS_PID:-}" ] && kill "$WL_BUS_PID" 2>/dev/null || true
    [ -n "${WL:-}" ] && rm -rf "$WL" || true
}
