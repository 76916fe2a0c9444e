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

# start_sway CONFIG OUTPUTS: sway headless (software rendering) with that
# many virtual outputs and the configuration lines CONFIG, as the test
# account; sets COMPOSITOR_PID, WAYLAND_NAME, SWAYSOCK and XWAYLAND_DISPLAY.
start_sway() {
    printf '%s\n' "$1" >"$WL/sway.conf"
    chmod 644 "$WL/sway.conf"
    local WL_ENV=(WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS="$2")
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
}

# wl_shot FILE: the whole layout through the screencopy protocol (grim).
wl_shot() {
    as_user grim "$WL/run/shot.png" && cp "$WL/run/shot.png" "$1"
}

# wl_colour_at X Y: the colour name of one pixel of the layout.
wl_colour_at() {
    wl_shot "$WL/s.png"
    colour_name "$(pixel "$WL/s.png" "$1" "$2")"
}

# wl_key KEY: a key typed on a virtual keyboard (wtype). The keyboard is
# new to the seat each time, and the program binds it only once told, which
# nothing outside it can see: the second lets that happen before the key
# goes.
wl_key() { as_user wtype -s 1000 -k "$1"; }

# start_wl_program [VAR=VALUE...]: the copy in $WORK as the test account,
# from /, with those variables; output to $WORK/log, APP_PID set. With
# QT_PLUGINS_HIDDEN=wayland, Qt's Wayland platform plugin is not there for
# it (a mount namespace of its own hides the files), as on a machine
# without qt6-wayland.
start_wl_program() {
    local hide=()
    if [ "${QT_PLUGINS_HIDDEN:-}" = wayland ]; then
        local dir
        dir=$(dirname "$(find /usr/lib -path '*/qt6/plugins/platforms/libqxcb.so' | head -n1)")
        rm -rf "$WL/platforms"
        mkdir "$WL/platforms"
        find "$dir" -maxdepth 1 -name '*.so' ! -name 'libqwayland*' -exec cp {} "$WL/platforms/" \;
        hide=(unshare --mount --propagation private sh -c "mount --bind '$WL/platforms' '$dir' && exec \"\$@\"" sh)
    fi
    user_command
    (cd / && exec "${hide[@]}" "${USER_CMD[@]}" "$@" "$WORK/loopplayer") >"$WORK/log" 2>&1 &
    APP_PID=$!
}

# wl_expect_escape_ends [TENTHS]: Escape, typed, ends the program within
# TENTHS tenths of a second (default 30) with exit status 0. The key is
# typed once more if the program is still there then: on a loaded machine
# the virtual keyboard's first key can go before the program has bound it.
wl_expect_escape_ends() {
    local status try
    for try in 1 2; do
        wl_key Escape
        for _ in $(seq "${1:-30}"); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
        kill -0 "$APP_PID" 2>/dev/null || break
        [ "$try" = 2 ] || echo "${case:+$case: }still running $(( ${1:-30} / 10 )) s after Escape: once more" >&2
    done
    kill -0 "$APP_PID" 2>/dev/null && fail "${case:+$case: }still running $(( ${1:-30} / 10 )) s after each of two Escapes"
    wait "$APP_PID" && status=0 || status=$?
    APP_PID=
    [ "$status" -eq 0 ] || { tail -n 5 "$WORK/log" >&2; fail "${case:+$case: }exit status $status after Escape"; }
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
