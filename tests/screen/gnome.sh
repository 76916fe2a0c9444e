# Shared by the GNOME screen tests, after lib.sh and wayland.sh: a real
# GNOME session of the test's own, headless, from Debian's packages, as
# the test account (see wayland_account), on its private session bus:
# gnome-session, gnome-settings-daemon (gsd-power, gsd-screensaver-proxy
# and the rest) and gnome-shell --headless --wayland --virtual-monitor WxH
# (mutter on llvmpipe, XWayland started by mutter). GNOME 43 (Debian 12)
# and 48 (Debian 13) take the same flags. There is no systemd here, and
# gnome-session 48 has no --builtin mode any more: the session manager
# runs as under systemd (--systemd-service), where it starts only the
# entries not marked X-GNOME-HiddenUnderSystemd; the account's own copies
# of the Shell's and the settings daemon's entries, without that mark,
# stand for systemd's units, and gnome-session-ctl --signal-init for the
# unit that tells it the session is initialised. On a GNOME upgrade
# re-check that the Shell still has these flags and gnome-session that
# mode, and that it still reads a user's own entries before the system's.
# The session has a system bus of its own, empty (gnome-session ends
# without one). Not there and not faked: logind, systemd, GDM,
# accountsservice, UPower, PipeWire. Without logind and GDM the Shell
# builds no screen shield (no org.gnome.ScreenSaver; GNOME 48 says so in
# a notification): idleness is gnome-session's presence, which the shield
# and gsd-power's blanking both follow.

GNOME_PY_SOURCE=$(dirname "${BASH_SOURCE[0]}")/gnome_shell.py

# gnome_start WxH: the session up, its Shell answering on the bus; sets
# GNOME_SIZE, GNOME_SESSION_PID, WAYLAND_NAME and XWAYLAND_DISPLAY
# (mutter's X display, for QT_QPA_PLATFORM=xcb; its cookie in WL_ENV).
# Exits 77 where GNOME Shell is not installed.
gnome_start() {
    command -v gnome-shell >/dev/null && [ -x /usr/libexec/gnome-session-binary ] \
        || { echo "SKIP: gnome-shell or gnome-session is not installed" >&2; exit 77; }
    GNOME_SIZE=$1
    # Every process of the session carries this mark (the bus's activated
    # services too: the bus is started with it), for gnome_stop to end it.
    GNOME_MARK=LOOPPLAYER_GNOME_TEST=$$
    WL_ENV=("$GNOME_MARK" XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome
        DESKTOP_SESSION=gnome)
    wayland_account
    # A copy the account can read (the tree may lie in root's home).
    GNOME_PY=$WL/gnome_shell.py
    cp "$GNOME_PY_SOURCE" "$GNOME_PY"
    chmod 644 "$GNOME_PY"
    local bus
    bus=$(as_user dbus-daemon --session --address="unix:path=$WL/run/system_bus" --fork --print-pid=1)
    GNOME_SYSTEM_BUS_PID=$bus
    WL_ENV+=(DBUS_SYSTEM_BUS_ADDRESS="unix:path=$WL/run/system_bus")
    # The user's own entry for the Shell, found before the system's: the
    # session starts it headless.
    local apps=$WL/home/.local/share/applications
    mkdir -p "$apps"
    cat >"$apps/org.gnome.Shell.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=GNOME Shell (headless)
Exec=/usr/bin/gnome-shell --headless --wayland --virtual-monitor $GNOME_SIZE
OnlyShowIn=GNOME;
NoDisplay=true
X-GNOME-Autostart-Phase=DisplayServer
X-GNOME-Provides=panel;windowmanager;
X-GNOME-Autostart-Notify=true
X-GNOME-AutoRestart=false
DESKTOP
    # Every desktop entry that systemd would start in its place, the
    # user's own copy without that mark: gnome-session starts them.
    local autostart=$WL/home/.config/autostart entry
    mkdir -p "$autostart"
    for entry in /etc/xdg/autostart/org.gnome.SettingsDaemon.*.desktop; do
        grep -v '^X-GNOME-HiddenUnderSystemd=' "$entry" >"$autostart/$(basename "$entry")"
    done
    chown -R "$WL_USER:" "$WL/home"
    as_user_bg /usr/libexec/gnome-session-binary --systemd-service >"$WL/session.log" 2>&1 &
    GNOME_SESSION_PID=$!
    # Up once gsd-power (started after the Shell) has mutter's X display
    # and gnome-session and the Shell answer.
    local p auth=
    gnome_display() {
        kill -0 "$GNOME_SESSION_PID" 2>/dev/null || fail "the GNOME session ended: $(tail -n 5 "$WL/session.log")"
        for p in $(gnome_processes); do
            [ "$(cat "/proc/$p/comm" 2>/dev/null)" = gsd-power ] || continue
            XWAYLAND_DISPLAY=$(tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | sed -n 's/^DISPLAY=//p')
            # XWayland takes only clients that show mutter's cookie.
            auth=$(tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | sed -n 's/^XAUTHORITY=//p')
            [ -n "$XWAYLAND_DISPLAY" ] && return 0
        done
        return 1
    }
    # A starved machine took minutes for the Shell alone.
    wait_until 180 gnome_display || fail "GNOME did not come up: $(tail -n 5 "$WL/session.log")"
    # As systemd's gnome-session-signal-init.service would: the session
    # manager leaves its initialisation and the session runs.
    as_user /usr/libexec/gnome-session-ctl --signal-init || fail "gnome-session-ctl --signal-init failed"
    wait_until 60 gnome_py ready 2>/dev/null || fail "gnome-session or the Shell does not answer: $(tail -n 5 "$WL/session.log")"
    WL_ENV+=(${auth:+XAUTHORITY=$auth})
    WAYLAND_NAME=$(basename "$(ls "$WL"/run/wayland-* | grep -v lock | head -n1)")
}

# gnome_processes: the PIDs of the test's GNOME session (its mark).
gnome_processes() {
    local p
    for p in $(ps -u "$WL_UID" -o pid=); do
        tr '\0' '\n' 2>/dev/null <"/proc/$p/environ" | grep -qxF "$GNOME_MARK" && echo "$p"
    done
    return 0
}

# gnome_py ARGS...: gnome_shell.py in the session.
gnome_py() { as_user /usr/bin/python3 "$GNOME_PY" "$@"; }
# gnome_shot FILE [cursor]: the monitor as the Shell draws it (the pointer
# drawn in with cursor), through a file the account can write.
gnome_shot() {
    gnome_py shot "$WL/run/shot.png" "${2:-}" >/dev/null && mv "$WL/run/shot.png" "$1"
}
# gnome_key KEYSYM...: keys typed through the compositor's own input path.
gnome_key() { gnome_py key "$@"; }
# gnome_pointer X Y: the pointer moved there, so.
gnome_pointer() { gnome_py pointer "${GNOME_SIZE%x*}" "${GNOME_SIZE#*x}" "$1" "$2"; }
# gnome_idle: one line, GNOME's view of idleness (see gnome_shell.py).
gnome_idle() { gnome_py idle; }
# gnome_field NAME: one field of it.
gnome_field() { gnome_idle | tr ' ' '\n' | sed -n "s/^$1=//p"; }

# gnome_stop: a forced logout (gnome-session ends its clients and the
# Shell), then whatever of the session is left, by PID (TERM, then KILL);
# a document portal's mount in the runtime folder goes too.
gnome_stop() {
    [ -n "${GNOME_MARK:-}" ] || return 0
    if [ -n "${GNOME_SESSION_PID:-}" ]; then
        kill "$GNOME_SESSION_PID" 2>/dev/null || true
        wait_until 15 eval '! kill -0 "$GNOME_SESSION_PID" 2>/dev/null' || true
        GNOME_SESSION_PID=
    fi
    local sig left
    for sig in TERM KILL; do
        left=$(gnome_processes)
        [ -n "$left" ] || break
        # shellcheck disable=SC2086
        kill -$sig $left 2>/dev/null || true
        wait_until 5 eval '[ -z "$(gnome_processes)" ]' || true
    done
    [ -n "${GNOME_SYSTEM_BUS_PID:-}" ] && kill "$GNOME_SYSTEM_BUS_PID" 2>/dev/null || true
    { grep -oE " $WL/[^ ]+" /proc/mounts || true; } | while read -r m; do umount -l "$m" 2>/dev/null || true; done
    GNOME_MARK=
}
