# start_x [SIZE]: Xvfb at SIZE (default 1280x720) with a black root on a
# free display; exports DISPLAY and XVFB_PID. Shared by the screen tests
# and the benchmarks.
# -noreset: a server that resets whenever its last client leaves drops the
# connections that arrive meanwhile, and under load, with other servers
# starting beside it, that was seen to refuse a client now and then.
start_x() {
    local fd_file
    fd_file=$(mktemp)
    Xvfb -displayfd 1 -screen 0 "${1:-1280x720}x24" -br -nolisten tcp -noreset >"$fd_file" 2>/dev/null &
    XVFB_PID=$!
    for _ in $(seq 50); do
        [ -s "$fd_file" ] && break
        sleep 0.1
    done
    [ -s "$fd_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$(head -n1 "$fd_file")"
    rm -f "$fd_file"
}

# start_xorg CONFIG: Xorg with the dummy driver on a free display; exports
# DISPLAY and XORG_PID, its log in $XORG_DIR. Only root may hand Xorg a
# configuration file outside its own folders: returns 77 (a skip) for
# anyone else. It shares the current console and never switches it, so
# that several can run side by side.
start_xorg() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "SKIP: Xorg takes a configuration file from a test folder only from root" >&2
        return 77
    fi
    XORG_DIR=$(mktemp -d)
    Xorg -noreset -sharevts -novtswitch -nolisten tcp -displayfd 3 -config "$1" \
        -logfile "$XORG_DIR/Xorg.log" 3>"$XORG_DIR/display" </dev/null >/dev/null 2>&1 &
    XORG_PID=$!
    for _ in $(seq 100); do
        [ -s "$XORG_DIR/display" ] && break
        kill -0 "$XORG_PID" 2>/dev/null || break
        sleep 0.1
    done
    [ -s "$XORG_DIR/display" ] || { echo "Xorg did not start: $(grep -F '(EE)' "$XORG_DIR/Xorg.log" | tail -n 3)" >&2; exit 1; }
    export DISPLAY=":$(head -n1 "$XORG_DIR/display")"
}
