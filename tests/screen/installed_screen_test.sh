#!/usr/bin/env bash
# An installed copy: the program in a folder its accounts may not write, with
# the administrator's default settings beside it. Run as root (as CI does),
# the folder belongs to root and the two accounts are nobody and a second
# unprivileged id; otherwise the folder is read-only and the accounts are this
# one with two home folders. The first account applies its own clip and plays
# it, its settings land in its own config folder and the default stays as it
# was; the second still gets the default, and plays what the administrator
# then puts there, while the first keeps its own choice.
source "$(dirname "$0")/lib.sh"
binary=$1

start_x
WORK=$(mktemp -d)
chmod 755 "$WORK"
app=$WORK/app
mkdir "$app"
cp "$binary" "$app/loopplayer"
make_clip "$WORK/red.mp4" 30 red
make_clip "$WORK/blue.mp4" 30 blue
default() { printf '[config]\nfilename=%s\nlooptime=1\n' "$1" >"$app/videoconfig.ini"; }
default "$WORK/missing.mp4"

if [ "$(id -u)" -eq 0 ]; then
    ids=(65534 65533)
else
    chmod 555 "$app"
    trap 'chmod 755 "$app"; cleanup' EXIT
fi
# A home and a runtime folder for each account, both its own.
for n in 1 2; do
    mkdir -m 700 "$WORK/home$n" "$WORK/run$n"
    [ -z "${ids:-}" ] || chown "${ids[n - 1]}:${ids[n - 1]}" "$WORK/home$n" "$WORK/run$n"
done

# start_as N: the program as account N, from /, output to $WORK/log.
start_as() {
    local as=()
    [ -n "${ids:-}" ] && as=(setpriv --reuid="${ids[$1 - 1]}" --regid="${ids[$1 - 1]}" --clear-groups)
    (cd / && exec "${as[@]}" env -u XDG_CONFIG_HOME HOME="$WORK/home$1" XDG_RUNTIME_DIR="$WORK/run$1" "$app/loopplayer") \
        >"$WORK/log" 2>&1 &
    APP_PID=$!
}

# plays COLOUR: the player appears and its centre shows COLOUR within 10 s.
plays() {
    local id
    id=$(wait_window '^Form1$') || { cat "$WORK/log" >&2; fail "no player window"; }
    for _ in $(seq 50); do
        shot "$WORK/s.png"
        [ "$(colour_name "$(pixel "$WORK/s.png" 640 360)")" = "$1" ] && { echo "$id"; return 0; }
        sleep 0.2
    done
    fail "the player does not show $1"
}

own=$WORK/home1/.config/loopplayer/videoconfig.ini
cp "$app/videoconfig.ini" "$WORK/default-before"

start_as 1
id=$(wait_window 'V3.0') || { cat "$WORK/log" >&2; fail "account 1: no settings window for a default naming a missing file"; }
wait_until 5 has_focus "$id" || fail "account 1: the settings window never got the keyboard focus"
# From the seconds list: Tab to the minutes, Tab to the path, typed, Tab to Apply.
press "$id" Tab Tab ctrl+a
xdotool type --delay 30 "$WORK/blue.mp4"
press "$id" Tab space
player=$(plays blue) || exit 1
expect_escape_ends "$player"
# The default's other bytes stay; its pause of 1 s was shown and applied.
expected=$(printf '[config]\nfilename=%s\nlooptime=1\n' "$WORK/blue.mp4")
[ "$(cat "$own" 2>/dev/null)" = "$expected" ] || fail "account 1's own settings hold: $(cat "$own" 2>&1)"
cmp -s "$app/videoconfig.ini" "$WORK/default-before" || fail "the program folder's file was changed"
[ "$(ls -A "$app")" = "$(printf 'loopplayer\nvideoconfig.ini')" ] || fail "the program folder holds: $(ls -A "$app")"
[ -z "${ids:-}" ] || [ "$(stat -c %u "$own")" = "${ids[0]}" ] || fail "account 1's file belongs to $(stat -c %U "$own")"

start_as 2
id=$(wait_window 'V3.0') || fail "account 2 did not get the default: no settings window"
expect_escape_ends "$id"
[ -e "$WORK/home2/.config" ] && fail "account 2 got settings without applying any"

# The administrator names an existing clip in the default: every account
# without its own settings plays it, the first account keeps its own.
[ -n "${ids:-}" ] || chmod 755 "$app"
default "$WORK/red.mp4"
[ -n "${ids:-}" ] || chmod 555 "$app"
start_as 2
player=$(plays red) || exit 1
expect_escape_ends "$player"
start_as 1
player=$(plays blue) || exit 1
expect_escape_ends "$player"
echo "PASS: account 1 applied and played its own clip from its own file, the default unchanged; account 2 got the default, then the administrator's new one"
