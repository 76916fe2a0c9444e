# Shared by the screen tests: a private X server, a copy of the program in a
# folder of its own, screenshots and pixels.
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/xserver.sh"

# program_dir BINARY: a fresh folder holding a copy of the program.
program_dir() {
    local dir
    dir=$(mktemp -d)
    cp "$1" "$dir/loopplayer"
    echo "$dir"
}

# make_clip FILE SECONDS COLOUR: a 640x360 H.264 clip of one colour.
make_clip() {
    ffmpeg -v error -y -f lavfi -i "color=c=$3:size=640x360:rate=25:duration=$2" \
        -c:v libx264 -pix_fmt yuv420p "$1"
}

shot() { import -display "$DISPLAY" -window root "$1"; }

# pixel FILE X Y: "r,g,b" of one pixel, 0..255.
pixel() {
    convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

# colour_name "r,g,b": red, green, blue, black or other.
colour_name() {
    local r g b
    IFS=, read -r r g b <<<"$1"
    if [ "$r" -gt 180 ] && [ "$g" -lt 80 ] && [ "$b" -lt 80 ]; then echo red
    elif [ "$g" -gt 100 ] && [ "$r" -lt 80 ] && [ "$b" -lt 80 ]; then echo green
    elif [ "$b" -gt 180 ] && [ "$r" -lt 80 ] && [ "$g" -lt 80 ]; then echo blue
    elif [ "$r" -lt 30 ] && [ "$g" -lt 30 ] && [ "$b" -lt 30 ]; then echo black
    else echo other; fi
}

# wait_window NAME [TENTHS]: the id of the first visible window whose name
# matches, within TENTHS tenths of a second (default 100).
wait_window() {
    for _ in $(seq "${2:-100}"); do
        local id
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# geometry ID: "x y width height" of a window.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
                             /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}'
}

# outer_geometry ID: "x y width height" of what is on the screen for a
# window, the decoration a window manager draws around it included: its
# ancestor that is a child of the root (the window itself when none).
outer_geometry() {
    local id=$1 parent root
    while :; do
        read -r root parent < <(xwininfo -tree -id "$id" | awk '/Root window id:/{r=$4} /Parent window id:/{p=$4} END{print r, p}')
        [ "$parent" = "$root" ] && break
        id=$parent
    done
    geometry "$id"
}

# wait_until SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds;
# false when SECONDS pass first.
wait_until() {
    local end=$(( $(date +%s) + $1 ))
    shift
    until "$@"; do
        [ "$(date +%s)" -le "$end" ] || return 1
        sleep 0.1
    done
}

cleanup() {
    [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null || true
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
    if [ -n "${XORG_PID:-}" ]; then
        kill "$XORG_PID" 2>/dev/null && wait "$XORG_PID" 2>/dev/null || true
        rm -rf "$XORG_DIR" || true
    fi
    [ -n "${WORK:-}" ] && rm -rf "$WORK" || true
}
trap cleanup EXIT

# start_session_bus: a D-Bus session bus of the test's own (without one, a
# window manager or the program would have one started that outlives the
# test); sets DBUS_SESSION_BUS_ADDRESS and DBUS_PID, for the caller's trap.
start_session_bus() {
    local bus
    bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
    export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
    DBUS_PID=$(sed -n 2p <<<"$bus")
}

# wm_ready: an EWMH window manager runs on $DISPLAY.
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# active_window: the window the window manager calls active, in decimal
# (as xdotool gives window ids); empty when it names none.
active_window() {
    local hex
    hex=$(xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*# \(0x[0-9a-f]*\).*/\1/p')
    [ -n "$hex" ] && echo $((hex))
}

# has_focus ID: puts the X input focus in window ID and says whether it is
# there. Keys go where that focus is, and with no window manager nothing
# gives it: before typing into a window, wait_until 5 has_focus ID.
has_focus() {
    xdotool windowfocus "$1" 2>/dev/null || true
    input_focus_in "$1"
}

# press ID KEY...: real key presses (XTEST) into a window; synthetic events
# sent to a window are ignored by the toolkit. ID "-": to whatever window
# has the focus, as a person types without a click first.
press() {
    local id=$1
    shift
    [ "$id" = - ] || xdotool windowfocus "$id" 2>/dev/null || true
    xdotool key --delay 50 "$@"
}

# no_cursor_at X Y: a screen capture that draws the pointer, as a person
# sees it, shows nothing but one flat colour around the pointer.
no_cursor_at() {
    local f range
    f=$(mktemp --suffix=.png)
    ffmpeg -v error -y -f x11grab -draw_mouse 1 -video_size 32x32 -i "$DISPLAY+$(($1 - 4)),$(($2 - 4))" -frames:v 1 "$f"
    range=$(convert "$f" -format '%[fx:maxima.r-minima.r] %[fx:maxima.g-minima.g] %[fx:maxima.b-minima.b]' info:)
    rm -f "$f"
    awk -v r="$range" 'BEGIN { split(r, d, " "); exit !(d[1] < 0.2 && d[2] < 0.2 && d[3] < 0.2) }'
}

# open_foreign_window: another program's window (xmessage) opens in the
# middle of the screen and is given the focus, as a dialog or an updater
# does; sets FOREIGN_PID (the caller's trap kills it). The second after it
# is for the window manager and the player to react: what follows checks
# that nothing came in front, which no condition can be polled for.
open_foreign_window() {
    local foreign
    xmessage -center "another program" >/dev/null 2>&1 &
    FOREIGN_PID=$!
    foreign=$(wait_window '^xmessage$') || fail "${case:+$case: }the foreign window did not open"
    xdotool windowactivate "$foreign" 2>/dev/null || true
    sleep 1
}

# close_foreign_window ID: the window of open_foreign_window closes, and the
# keyboard focus comes back to window ID by itself (nothing here gives it)
# within 5 s.
close_foreign_window() {
    kill "$FOREIGN_PID"
    wait "$FOREIGN_PID" 2>/dev/null || true
    FOREIGN_PID=
    wait_until 5 input_focus_in "$1" \
        || fail "${case:+$case: }the keyboard focus did not come back after the foreign window closed: $(xdotool getwindowfocus 2>&1)"
}

# input_focus_in ID: whether the X input focus is in window ID.
input_focus_in() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
# activated ID: true once window ID has the input focus; else asks for it
# as a pager does and gives it a moment (openbox may turn down a request
# for a window that has just come back). For wait_until.
activated() {
    input_focus_in "$1" && return 0
    xdotool windowactivate "$1" 2>/dev/null || true
    sleep 0.3
    return 1
}

# plays PIXELS: from pixelpoll's frames of clips whose frames carry their
# number, one line per play, the frame numbers it showed in order (repeats
# and blends between two frames left out), then ":" and the ms its last
# frame stayed on screen until black (none for a play the watch cut).
plays() {
    awk '{
        split($2, c, ",")
        if (c[1] < 12 && c[2] < 12 && c[3] < 12) {
            if (line != "") printf "%s : %d\n", line, ($1 - since) / 1000000
            line = ""
            next
        }
        ok = 1
        for (i = 1; i <= 3; ++i) { m = c[i] % 40; if (m < 8 || m > 32) ok = 0 }
        if (!ok) next
        n = int(c[1] / 40) + 6 * int(c[2] / 40) + 36 * int(c[3] / 40)
        if (n != last || line == "") { line = line (line == "" ? "" : " ") n; since = $1 }
        last = n
    } END { if (line != "") print line }' "$1"
}

# watch_plays PIXELPOLL CLIP SECONDS: the copy in $WORK plays $WORK/CLIP
# again and again with no pause while the centre pixel is read for SECONDS;
# Escape ends it; its plays (see plays) go to $WORK/plays.
watch_plays() {
    printf '[config]\nfilename=%s\nlooptime=0\n' "$WORK/$2" >"$WORK/videoconfig.ini"
    "$1" frames 640 360 "$3" >"$WORK/pixels" &
    POLL_PID=$!
    start_program
    wait "$POLL_PID"
    id=$(wait_window '^Form1$') || fail "$2: no player window"
    case=$2 expect_picture_path "$WORK/log"
    expect_escape_ends "$id"
    plays "$WORK/pixels" >"$WORK/plays"
}

# start_program: runs the copy in $WORK from / (so the working directory is
# not its folder), output to $WORK/log; sets APP_PID.
start_program() {
    (cd / && exec "$WORK/loopplayer") >"$WORK/log" 2>&1 &
    APP_PID=$!
}

# The test file systems (hangingfs): need_fuse skips a machine without
# FUSE; stop_fs ends the one at FS_PID (releasing its stall, STALL, first)
# and unmounts MNT, told mounted by the kernel's table (a stat of the mount
# point would wait out a stall).
need_fuse() {
    [ -c /dev/fuse ] || { echo "SKIP: no /dev/fuse on this machine"; exit 77; }
}
mounted() { grep -q " $MNT fuse" /proc/mounts; }
stop_fs() {
    [ -z "${STALL:-}" ] || rm -f "$STALL"
    if [ -n "${FS_PID:-}" ]; then
        kill "$FS_PID" 2>/dev/null || true
        wait "$FS_PID" 2>/dev/null || true
    fi
    FS_PID=
    mounted && { fusermount3 -u "$MNT" 2>/dev/null || umount -l "$MNT"; }
    return 0
}

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# ends_within MS START: the program ends within MS of START (from now_ms),
# with exit status 0; TOOK is how long it took. It is waited for 5 s at most.
ends_within() {
    local status
    while kill -0 "$APP_PID" 2>/dev/null; do
        [ $(( $(now_ms) - $2 )) -gt 5000 ] && break
        sleep 0.02
    done
    TOOK=$(( $(now_ms) - $2 ))
    kill -0 "$APP_PID" 2>/dev/null && { tail -n 5 "$WORK/log" >&2; fail "${case:+$case: }still running 5 s later"; }
    wait "$APP_PID" && status=0 || status=$?
    APP_PID=
    [ "$status" -eq 0 ] || { tail -n 5 "$WORK/log" >&2; fail "${case:+$case: }exit status $status"; }
    [ "$TOOK" -le "$1" ] || { tail -n 5 "$WORK/log" >&2; fail "${case:+$case: }ended $TOOK ms later"; }
}

# expect_picture_path LOG: the program's start line in LOG names the way
# its picture is drawn that this machine calls for: OpenGL where Mesa names
# a hardware renderer (force_gl_renderer, as the _fakegpu variants set it),
# the engine's software renderer where it names a software one or is left
# as it is (no GPU here); LOOPPLAYER_RENDER forces either.
expect_picture_path() {
    local want=OpenGL
    case "${force_gl_renderer:-}" in "" | *llvmpipe* | *softpipe* | *swrast*) want=software ;; esac
    case "${LOOPPLAYER_RENDER:-}" in gl) want=OpenGL ;; sw) want=software ;; esac
    grep -q "starts (Qt .*, $want picture" "$1" \
        || fail "${case:+$case: }the picture is not drawn the $want way: $(grep -m1 'starts (' "$1" || head -n 1 "$1")"
}

# expect_escape_ends ID [TENTHS]: Escape in window ID (or "-", see press)
# ends the program, with exit status 0, within TENTHS tenths of a second
# (default 50: the end waits for the engine's own stop, slow on a starved
# machine).
expect_escape_ends() {
    local status
    press "$1" Escape
    for _ in $(seq "${2:-50}"); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$APP_PID" 2>/dev/null && fail "${case:+$case: }still running $(( ${2:-50} / 10 )) s after Escape"
    wait "$APP_PID" && status=0 || status=$?
    APP_PID=
    [ "$status" -eq 0 ] || { tail -n 5 "$WORK/log" >&2; fail "${case:+$case: }exit status $status after Escape"; }
}
