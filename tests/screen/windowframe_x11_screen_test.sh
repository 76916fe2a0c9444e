#!/usr/bin/env bash
# The window-frame question's test program on a private X server, with no
# window manager or under openbox.
#     windowframe_x11_screen_test.sh TEST_BINARY none|openbox
source "$(dirname "$0")/lib.sh"
binary=$1
wm=$2

start_x
WORK=$(mktemp -d)
WM_PID=
trap '[ -z "$WM_PID" ] || kill $WM_PID 2>/dev/null || true; kill $XVFB_PID 2>/dev/null || true; rm -rf "$WORK"' EXIT
case "$wm" in
none) ;;
openbox)
    openbox >"$WORK/wm.log" 2>&1 &
    WM_PID=$!
    wait_until 10 wm_ready || fail "openbox did not start: $(cat "$WORK/wm.log")"
    ;;
*) fail "no such window manager: $wm" ;;
esac
QT_QPA_PLATFORM=xcb "$binary"
