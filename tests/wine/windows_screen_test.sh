#!/usr/bin/env bash
# The Windows installer and the program it installs, under wine on a private
# X server, in a wine prefix of the test's own:
# - the installer puts the program under Program Files, with the start at
#   log-in of this account when asked (/AUTOSTART);
# - the administrator's default settings beside it are a GB18030 file, as a
#   Chinese Windows machine writes them, naming a Chinese path that is not
#   there yet: the settings window opens, laid out as on Linux, its Open
#   button reading 打开 in the Song face;
# - once the video is there, Apply starts the player: the video over the
#   whole screen, black in the pause, the video again; Escape ends it with
#   status 0;
# - all of it as an ordinary account, which may not write the program's
#   folder: the account's own file under %APPDATA% is made, a copy of the
#   default, and Program Files is left as it was;
# - the uninstaller removes the program, its menu entry and its start at
#   log-in, and leaves the account's own file.
#   windows_screen_test.sh INSTALLER RENDER_BUTTON DLL_DIRS
source "$(dirname "$0")/../screen/lib.sh"
installer=$1
render_button=$2
dll_dirs=$3
run=$(dirname "$0")/run.sh

start_x
WORK=$(mktemp -d)
prefix=$WORK/prefix
export WINEPREFIX=$prefix
cleanup_wine() {
    [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null
    wineserver -k 2>/dev/null || true
    chmod -R u+w "$WORK" 2>/dev/null || true
    cleanup
}
trap cleanup_wine EXIT
# win DLL_DIRS PROGRAM ARG...: a Windows program in the test's prefix.
win() { bash "$run" "$prefix" "$@"; }
registry_run() { WINEDEBUG=-all wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' 2>/dev/null | tr -d '\r'; }

# Installed as the administrator, with the start at log-in.
win "" "$installer" /S /AUTOSTART >"$WORK/install.log" 2>&1 || fail "installer failed: $(tail -n 3 "$WORK/install.log")"
installed="$prefix/drive_c/Program Files/loopplayer"
for f in loopplayer.exe Qt6Core.dll libmpv-2.dll plugins/platforms/qwindows.dll translations/qtbase_zh_CN.qm \
         qt.conf uninstall.exe; do
    [ -f "$installed/$f" ] || fail "not installed: $f"
done
registry_run | grep -qF '"C:\Program Files\loopplayer\loopplayer.exe"' || fail "no start at log-in: $(registry_run)"
menu=$(find "$prefix/drive_c" -name '全自动循环视频播放器.lnk' | head -n 1)
[ -n "$menu" ] || fail "no menu entry"

# The administrator's default, from a Chinese Windows machine.
printf '[config]\r\nfilename=C:\\视频\\宣传片.mp4\r\nlooptime=2\r\n' | iconv -f UTF-8 -t GB18030 >"$installed/videoconfig.ini"
cp "$installed/videoconfig.ini" "$WORK/default.ini"
# An ordinary account may read the program's folder, not write it.
chmod -R a-w "$installed"
(cd "$installed" && find . -type f -exec sha256sum {} + | sort) >"$WORK/program-before"
own="$prefix/drive_c/users/$(id -un)/AppData/Roaming/loopplayer/videoconfig.ini"

APP_LOG=$WORK/log
win "" 'C:\Program Files\loopplayer\loopplayer.exe' >"$APP_LOG" 2>&1 &
APP_PID=$!
# wine_window NAME: wait_window with the time wine takes to start.
wine_window() { wait_window "$1" 300; }
id=$(wine_window 'V3.0') || fail "no settings window: $(tail -n 3 "$APP_LOG")"

# The compact window as the twips lay it out: 8550 twips wide, its left at
# (19200 - 8505) / 2 twips; the client area below the title bar Windows
# draws itself (none without a window manager), 5090 twips outside.
placed() {
    read -r x y w h <<<"$(geometry "$id")"
    [ "$w" = 570 ] && [ "$x" -ge 355 ] && [ "$x" -le 359 ] && [ "$h" -ge 300 ] && [ "$h" -le 339 ]
}
painted() {
    shot "$WORK/settings.png"
    [ "$(colour_name "$(pixel "$WORK/settings.png" $((x + 285)) $((y + 150)))")" != black ]
}
wait_until 10 placed || fail "settings window at $x,$y ${w}x$h"
wait_until 10 painted || fail "nothing drawn in the settings window"
# 打开, the Open button's text (7140,750 twips in the frame at 30,1260:
# 478,134 in the window, 81 x 29), against the toolkit's own button in the
# Song face and in a sans face, drawn by the Windows toolkit here.
convert "$WORK/settings.png" -crop "75x23+$((x + 481))+$((y + 137))" +repage -colorspace gray -level 0,88% \
    -fuzz 5% -trim +repage -bordercolor white -border 2 "$WORK/open.png"
distance() {
    local ref=$WORK/ref-${1// /}.png out
    win "$dll_dirs" "$render_button" "$1" 9 打开 81 29 "$(winepath_of "$ref.full.png")" >"$WORK/render.log" 2>&1 ||
        fail "no reference in $1: $(tail -n 3 "$WORK/render.log")"
    convert "$ref.full.png" -crop 75x23+3+3 +repage -colorspace gray -level 0,88% -fuzz 5% -trim +repage "$ref"
    out=$(compare -metric RMSE -subimage-search "$2" "$ref" null: 2>&1 || true)
    sed -n 's/^[^(]*(\([0-9.e+-]*\)).*/\1/p' <<<"$out" | head -n1 | grep . || fail "compare said: $out"
}
winepath_of() { echo "Z:${1//\//\\}"; }
song=$(distance "Noto Serif CJK SC" "$WORK/open.png")
sans=$(distance "Noto Sans CJK SC" "$WORK/open.png")
awk -v song="$song" -v sans="$sans" 'BEGIN { exit !(song * 3 < sans) }' ||
    fail "打开 is not in the Song face: distance $song from it, $sans from a sans face"
echo "settings window at $x,$y ${w}x$h; 打开 against the Song face $song, against a sans face $sans"

# The operator is at the window before the video comes: the program would
# otherwise start the player itself once the file is there, with nothing
# written.
press "$id" Tab
touched() { grep -q 'settings window was touched' "$APP_LOG"; }
wait_until 10 touched || fail "a key in the settings window did not count as a touch: $(tail -n 3 "$APP_LOG")"

# The video comes; Apply (3293,2490 twips in the frame, 1935 x 555).
mkdir -p "$prefix/drive_c/视频"
make_clip "$prefix/drive_c/视频/宣传片.mp4" 2 red
xdotool mousemove $((x + 286)) $((y + 268)) click 1

# The player: the video over the whole screen, black in the pause, the
# video again.
red_everywhere() {
    shot "$WORK/player.png"
    for at in "640 360" "5 5" "1274 5" "5 714" "1274 714"; do
        # shellcheck disable=SC2086
        [ "$(colour_name "$(pixel "$WORK/player.png" $at)")" = red ] || return 1
    done
}
black_everywhere() {
    shot "$WORK/player.png"
    for at in "640 360" "5 5" "1274 714"; do
        # shellcheck disable=SC2086
        [ "$(colour_name "$(pixel "$WORK/player.png" $at)")" = black ] || return 1
    done
}
wait_until 30 red_everywhere || fail "the video is not over the whole screen: $(tail -n 5 "$APP_LOG")"
wait_until 10 black_everywhere || fail "no black pause after the video"
wait_until 10 red_everywhere || fail "the video did not come back after the pause"
player=$(wine_window '^Form1$') || fail "no player window"
expect_escape_ends "$player" 100

# The account's own file, the default as it was (the path was not changed,
# and the pause written is the one it held); Program Files as it was.
[ -f "$own" ] || fail "the account's own settings file was not made"
cmp -s "$own" "$WORK/default.ini" || fail "the account's file differs from the default: $(od -c "$own" | head)"
(cd "$installed" && find . -type f -exec sha256sum {} + | sort) >"$WORK/program-after"
diff "$WORK/program-before" "$WORK/program-after" >/dev/null || fail "Program Files changed: $(diff "$WORK/program-before" "$WORK/program-after")"

# Uninstalled by the administrator: the program, its menu entry and its
# start at log-in go; the account's file stays.
chmod -R u+w "$installed"
win "" 'C:\Program Files\loopplayer\uninstall.exe' /S >"$WORK/uninstall.log" 2>&1 || fail "uninstaller failed"
gone() { [ ! -e "$installed" ] && [ ! -e "$menu" ]; }
wait_until 30 gone || fail "left after uninstalling: $(find "$installed" "$menu" 2>/dev/null | head)"
registry_run | grep -q loopplayer && fail "the start at log-in stays"
[ -f "$own" ] || fail "the uninstaller removed the account's own file"

echo "PASS: installed, settings window and Song face, Apply from a GB18030 default, video over the screen, black pause, Escape, own file, clean uninstall"
