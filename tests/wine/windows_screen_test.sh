#!/usr/bin/env bash
# The Windows installer and the program it installs, under wine on a private
# X server, in a wine prefix of the test's own:
# - the installer's wizard, taken through with Enter, installs and starts
#   nothing (a program it started would run as administrator), leaves the
#   account's settings as they were, states the size installed, and
#   installs binaries without debug information and its licences with the
#   manifest of every file's sources;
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
# - the log goes to %LOCALAPPDATA%\loopplayer\loopplayer.log (a full one
#   becomes loopplayer.old.log) and to standard error, which Qt alone would
#   not write to (QT_FORCE_STDERR_LOGGING=0);
# - Apply with a path that the Chinese code page cannot hold starts the
#   player and leaves the account's file in UTF-8, its comments in place;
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

installed="$prefix/drive_c/Program Files/loopplayer"
account="$prefix/drive_c/users/$(id -un)"
own="$account/AppData/Roaming/loopplayer/videoconfig.ini"
# A program of this prefix running (the other variant of the test runs
# beside it), by the path wine gives it.
running() {
    local pid
    for pid in $(pgrep -f "$1"); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$prefix" && return 0
    done
    return 1
}

# Through the wizard, as an administrator would: Enter on each page. The
# account has settings of its own already.
mkdir -p "$(dirname "$own")"
printf '[config]\r\nfilename=C:\\mine.mp4\r\n' >"$own"
cp "$own" "$WORK/own-before"
win "" "$installer" >"$WORK/wizard.log" 2>&1 &
WIZARD_PID=$!
wizard=$(wait_window '3\.0' 300) || fail "no installer window: $(tail -n 3 "$WORK/wizard.log")"
for _ in $(seq 120); do
    kill -0 "$WIZARD_PID" 2>/dev/null || break
    press "$wizard" Return
    sleep 1
done
kill -0 "$WIZARD_PID" 2>/dev/null && fail "the wizard did not finish with Enter on each page"
wait "$WIZARD_PID" || fail "the wizard failed: $(tail -n 3 "$WORK/wizard.log")"
[ -f "$installed/loopplayer.exe" ] || fail "the wizard installed nothing"
running 'loopplayer\.exe' && fail "the installer started the program, as administrator"
cmp -s "$own" "$WORK/own-before" || fail "the install changed the account's settings"
[ -e "$installed/videoconfig.ini" ] && fail "the install wrote settings beside the program"
rm "$own"

# The size the installer states (Apps, "EstimatedSize" in KiB) is what it installed.
stated=$(WINEDEBUG=-all wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\loopplayer' \
    /v EstimatedSize 2>/dev/null | tr -d '\r' | awk '$1 == "EstimatedSize" {print $3}')
[ -n "$stated" ] || fail "no size stated"
stated=$((stated))
bytes=$(find "$installed" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
awk -v kib="$stated" -v b="$bytes" 'BEGIN { exit !(kib * 1024 <= b + 1024 * 64 && b <= kib * 1024 + 1024 * 64) }' ||
    fail "the installer states $stated KiB; it installed $bytes bytes"
# Stripped: no debug information in what is installed, each binary naming
# the file that holds it.
while IFS= read -r -d '' binary; do
    sections=$(x86_64-w64-mingw32-objdump -h "$binary")
    grep -q ' \.debug_' <<<"$sections" && fail "debug information installed in ${binary#"$installed"/}"
    grep -q ' \.gnu_debuglink' <<<"$sections" || fail "${binary#"$installed"/} names no debug file"
done < <(find "$installed" -type f \( -iname '*.dll' -o -iname '*.exe' ! -name uninstall.exe \) -print0)
# The licences: the manifest names the sources of every file installed,
# with the licence of each; nothing of what is not shipped.
manifest="$installed/licenses/MANIFEST.txt"
[ -f "$manifest" ] || fail "no licenses\\MANIFEST.txt"
while IFS= read -r file; do
    line=$(grep -F "  $file: " "$manifest") || fail "the manifest does not name the sources of $file"
    for package in ${line#*: }; do
        [ "$package" = loopplayer ] && continue
        grep -Eq "^  $package [^ ]+( \[source\])?\$" "$manifest" || fail "the manifest gives no version of $package ($file)"
        [ -f "$installed/licenses/$package.copyright" ] || fail "no licence of $package ($file)"
    done
done < <(cd "$installed" && find . -type f ! -path './licenses/*' -printf '%P\n')
[ "$(grep -c '    licence: ' "$manifest")" = "$(grep -c '    from: ' "$manifest")" ] || fail "a package without licence or origin"
ls "$installed/licenses" | grep -qi googletest && fail "a licence of GoogleTest, which is not shipped"
grep -q 'loopplayer-3\.0-sources\.tar' "$installed/licenses/SOURCE.txt" || fail "licenses\\SOURCE.txt does not say where the source is"
echo "wizard: installed, nothing started; $stated KiB stated, $bytes bytes installed"

# Installed again as the administrator, silently, with the start at log-in.
win "" "$installer" /S /AUTOSTART >"$WORK/install.log" 2>&1 || fail "installer failed: $(tail -n 3 "$WORK/install.log")"
running 'loopplayer\.exe' && fail "the silent install started the program"
for f in loopplayer.exe Qt6Core.dll libmpv-2.dll plugins/platforms/qwindows.dll translations/qtbase_zh_CN.qm \
         qt.conf uninstall.exe; do
    [ -f "$installed/$f" ] || fail "not installed: $f"
done
registry_run | grep -qF '"C:\Program Files\loopplayer\loopplayer.exe"' || fail "no start at log-in: $(registry_run)"
menu=$(find "$prefix/drive_c" -name '全自动循环视频播放器.lnk' | head -n 1)
[ -n "$menu" ] || fail "no menu entry"

# The administrator's default, from a Chinese Windows machine.
printf '; 展厅一号机\r\n[config]\r\nfilename=C:\\视频\\宣传片.mp4\r\nlooptime=2\r\n; 设置完\r\n' |
    iconv -f UTF-8 -t GB18030 >"$installed/videoconfig.ini"
cp "$installed/videoconfig.ini" "$WORK/default.ini"
# An ordinary account may read the program's folder, not write it.
chmod -R a-w "$installed"
(cd "$installed" && find . -type f -exec sha256sum {} + | sort) >"$WORK/program-before"

# A log file from before, 10 bytes short of its size (4 MiB): the first
# line of this run turns it into the old one.
logs="$account/AppData/Local/loopplayer"
mkdir -p "$logs"
awk 'BEGIN { line = sprintf("%98s", ""); gsub(/ /, "x", line)
             for (i = 0; i < 41942; i++) printf "%s\r\n", line
             printf "%s\r\n", substr(line, 1, 92) }' >"$logs/loopplayer.log"
[ "$(stat -c %s "$logs/loopplayer.log")" = $((4 * 1024 * 1024 - 10)) ] || fail "the old log is not 10 bytes short"
cp "$logs/loopplayer.log" "$WORK/log-before"

# Qt's own way to standard error off: the program writes there itself.
export QT_FORCE_STDERR_LOGGING=0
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
# everywhere COLOUR: the screen's middle and corners in COLOUR.
everywhere() {
    shot "$WORK/player.png"
    for at in "640 360" "5 5" "1274 5" "5 714" "1274 714"; do
        # shellcheck disable=SC2086
        [ "$(colour_name "$(pixel "$WORK/player.png" $at)")" = "$1" ] || return 1
    done
}
wait_until 30 everywhere red || fail "the video is not over the whole screen: $(tail -n 5 "$APP_LOG")"
# Wine's OpenGL is the host's Mesa: its renderer as on Linux.
expect_picture_path "$APP_LOG"
wait_until 10 everywhere black || fail "no black pause after the video"
wait_until 10 everywhere red || fail "the video did not come back after the pause"
player=$(wine_window '^Form1$') || fail "no player window"
expect_escape_ends "$player" 100

# The account's own file, the default as it was (the path was not changed,
# and the pause written is the one it held); Program Files as it was.
[ -f "$own" ] || fail "the account's own settings file was not made"
cmp -s "$own" "$WORK/default.ini" || fail "the account's file differs from the default: $(od -c "$own" | head)"
(cd "$installed" && find . -type f -exec sha256sum {} + | sort) >"$WORK/program-after"
diff "$WORK/program-before" "$WORK/program-after" >/dev/null || fail "Program Files changed: $(diff "$WORK/program-before" "$WORK/program-after")"

# The log: on standard error and in the file, the start, the play and the
# end, the full file from before kept as the old one.
for line in 'loopplayer\.launch: loopplayer 3\.0 starts' 'loopplayer\.media: playing "C:\\视频\\宣传片\.mp4"' \
            'loopplayer\.media: play ended after' 'loopplayer\.launch: loopplayer ends \(exit status 0\)'; do
    grep -Eq "$line" "$APP_LOG" || fail "not on standard error: $line"
    grep -Eq "$line" "$logs/loopplayer.log" || fail "not in loopplayer.log: $line: $(head -n 3 "$logs/loopplayer.log")"
done
cmp -s "$logs/loopplayer.old.log" "$WORK/log-before" || fail "the full log file is not loopplayer.old.log"
[ "$(head -c 23 "$logs/loopplayer.log" | tr -d '0-9')" = '-- ::.' ] || fail "loopplayer.log does not start afresh"
grep -qv $'\r$' "$logs/loopplayer.log" && fail "a line of loopplayer.log without CRLF"

# A path outside the Chinese code page (a Korean name): the video the
# settings name is gone, so the settings window opens; Apply with the new
# path starts the player and the account's file is UTF-8 from then on.
rm "$prefix/drive_c/视频/宣传片.mp4"
mkdir -p "$prefix/drive_c/media"
make_clip "$prefix/drive_c/media/한한.mp4" 2 blue
win "" 'C:\Program Files\loopplayer\loopplayer.exe' >"$APP_LOG" 2>&1 &
APP_PID=$!
id=$(wine_window 'V3.0') || fail "no settings window for the second run: $(tail -n 3 "$APP_LOG")"
wait_until 10 placed || fail "settings window at $x,$y ${w}x$h"
# The path's text box (2100,765 twips in the frame, 4875 x 435).
xdotool mousemove $((x + 304)) $((y + 149)) click 1
press "$id" ctrl+a
xdotool type --delay 50 'C:\media\한한.mp4'
typed() { grep -q 'settings window was touched' "$APP_LOG"; }
wait_until 10 typed || fail "typing in the settings window did not count as a touch"
xdotool mousemove $((x + 286)) $((y + 268)) click 1
wait_until 30 everywhere blue || fail "no player after Apply with a Korean path: $(tail -n 4 "$APP_LOG")"
player=$(wine_window '^Form1$') || fail "no player window"
expect_escape_ends "$player" 100
printf '; 展厅一号机\r\n[config]\r\nfilename=C:\\media\\한한.mp4\r\nlooptime=2\r\n; 设置完\r\n' >"$WORK/own-utf8"
cmp -s "$own" "$WORK/own-utf8" || fail "the account's file is not the UTF-8 one: $(od -c "$own" | head)"
grep -q 'loopplayer\.settings: settings file .* rewritten in UTF-8, no longer in the Chinese code page' "$logs/loopplayer.log" ||
    fail "the log does not say that the file is UTF-8 now"

# Uninstalled by the administrator: the program, its menu entry and its
# start at log-in go; the account's file stays.
chmod -R u+w "$installed"
win "" 'C:\Program Files\loopplayer\uninstall.exe' /S >"$WORK/uninstall.log" 2>&1 || fail "uninstaller failed"
gone() { [ ! -e "$installed" ] && [ ! -e "$menu" ]; }
wait_until 30 gone || fail "left after uninstalling: $(find "$installed" "$menu" 2>/dev/null | head)"
registry_run | grep -q loopplayer && fail "the start at log-in stays"
[ -f "$own" ] || fail "the uninstaller removed the account's own file"

echo "PASS: wizard starting nothing, size stated, stripped, manifest; installed, settings window and Song face, Apply from a GB18030 default, video over the screen, black pause, Escape, own file, the log file and standard error, Apply with a Korean path into UTF-8, clean uninstall"
