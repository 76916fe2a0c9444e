#!/usr/bin/env bash
# Builds the .deb from the build tree and checks what a machine would get from
# it: files and link, dependencies, maintainer scripts, lint-clean desktop
# entries and unit. Then installs the tree under another prefix, which catches
# paths fixed when configuring instead of when installing. Never installs on
# this machine.
# Usage: package_test.sh <cpack> <cmake> <build dir>
set -euo pipefail

cpack=$1 cmake=$2 build=$3
app_dir=/opt/loopplayer
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# check <description> <command...>: a failing command is a failed check.
check() {
    local what=$1
    shift
    "$@" || fail "$what"
}
# quiet <description> <command...>: the command must succeed and print nothing.
quiet() {
    local what=$1 out
    shift
    if ! out=$("$@" 2>&1) || [ -n "$out" ]; then
        fail "$what"
        printf '%s\n' "$out"
    fi
}

if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    exit 1
fi
debs=("$work"/out/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "FAIL: expected one .deb, got: ${debs[*]}"
    exit 1
fi
deb=${debs[0]}
echo "package: $(basename "$deb")"

# "mode path [-> target]" for every entry.
listing=$(dpkg-deb --contents "$deb" | awk '{ line = $1; for (i = 6; i <= NF; i++) line = line " " $i; print line }')
entries=(
    "-rwxr-xr-x .$app_dir/loopplayer"
    "lrwxrwxrwx ./usr/bin/loopplayer -> $app_dir/loopplayer"
    "-rw-r--r-- ./usr/share/applications/loopplayer.desktop"
    "-rw-r--r-- ./usr/share/icons/hicolor/256x256/apps/loopplayer.png"
    "-rw-r--r-- ./usr/lib/systemd/user/loopplayer.service"
    "-rw-r--r-- ./usr/share/doc/loopplayer/examples/loopplayer-autostart.desktop"
)
for entry in "${entries[@]}"; do
    check "package lacks: $entry" grep -Fxq -- "$entry" <<<"$listing"
done
# Nothing under /etc: autostart for every account, or an enabled unit, would
# start the player for people who never asked for it.
check "package installs into /etc" test -z "$(grep -F ' ./etc/' <<<"$listing")"

check "Package field" test "$(dpkg-deb -f "$deb" Package)" = loopplayer
check "Architecture field" test "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Names only, one a line, versions dropped.
depend_names=$(tr ',' '\n' <<<"$depends" | sed -E 's/\(.*\)//; s/^ +//; s/ +$//')
for name in 'libmpv[0-9]+' libqt6widgets6 libqt6gui6 fonts-noto-cjk qt6-translations-l10n adduser; do
    check "Depends lacks $name" grep -Exq -- "$name" <<<"$depend_names"
done

# The maintainer scripts run against stand-ins for every command they call,
# which log the call: what they would do to a machine, without doing it.
dpkg-deb -e "$deb" "$work/control"
stubs=$work/stubs
mkdir "$stubs"
for command in getent addgroup delgroup dpkg-statoverride rm rmdir; do
    cat >"$stubs/$command" <<'STUB'
#!/bin/sh
echo "${0##*/} $*" >>"$STUB_LOG"
case ${0##*/} in
    getent) [ "$STUB_GROUP" = 1 ] ;;
    dpkg-statoverride) [ "$1" != --list ] || [ "$STUB_OVERRIDE" = 1 ] ;;
esac
STUB
    chmod +x "$stubs/$command"
done
# "script argument group-exists override-exists|expected calls, ;-separated"
settings="$app_dir/videoconfig.ini $app_dir/videoconfig.ini.*"
script_cases=(
    "postinst configure 0 0|getent group loopplayer;addgroup --system --quiet loopplayer;dpkg-statoverride --list $app_dir;dpkg-statoverride --update --add root loopplayer 2775 $app_dir"
    "postinst configure 1 1|getent group loopplayer;dpkg-statoverride --list $app_dir"
    "postrm remove 1 1|"
    "postrm purge 1 1|rm -f $settings;rmdir $app_dir;dpkg-statoverride --list $app_dir;dpkg-statoverride --remove $app_dir;getent group loopplayer;delgroup --system --quiet loopplayer"
    "postrm purge 0 0|rm -f $settings;rmdir $app_dir;dpkg-statoverride --list $app_dir;getent group loopplayer"
)
for case in "${script_cases[@]}"; do
    read -r script argument group override <<<"${case%%|*}"
    expected=$(tr ';' '\n' <<<"${case#*|}")
    log=$work/calls
    : >"$log"
    if [ ! -x "$work/control/$script" ]; then
        fail "$script missing or not executable"
        continue
    fi
    env -i PATH="$stubs" STUB_LOG="$log" STUB_GROUP="$group" STUB_OVERRIDE="$override" \
        /bin/sh "$work/control/$script" "$argument" || echo "exit $?" >>"$log"
    if [ "$(cat "$log")" != "$expected" ]; then
        fail "$script $argument (group $group, override $override) did not make the expected calls"
        diff <(echo "$expected") "$log" || true
    fi
done

root=$work/root
dpkg-deb -x "$deb" "$root"
for entry in usr/share/applications/loopplayer.desktop usr/share/doc/loopplayer/examples/loopplayer-autostart.desktop; do
    quiet "desktop-file-validate $entry" desktop-file-validate "$root/$entry"
done
check "icon is not 256x256" test "$(identify -format '%wx%h' "$root/usr/share/icons/hicolor/256x256/apps/loopplayer.png")" = 256x256

unit=$root/usr/lib/systemd/user/loopplayer.service
check "unit does not start /usr/bin/loopplayer" grep -Fxq 'ExecStart=/usr/bin/loopplayer' "$unit"
if command -v systemd-analyze >/dev/null; then
    # verify wants the command to exist here, so point it at the packaged one;
    # it reports bad settings on stderr and still succeeds, hence quiet.
    mkdir -p "$work/unit" "$work/run"
    sed "s|^ExecStart=.*|ExecStart=$root$app_dir/loopplayer|" "$unit" >"$work/unit/loopplayer.service"
    quiet "systemd-analyze verify" env XDG_RUNTIME_DIR="$work/run" \
        systemd-analyze verify --user --man=no "$work/unit/loopplayer.service"
else
    echo "systemd-analyze not found: unit not verified"
fi

# An install under another prefix: the link and the unit follow it, the
# executable's folder does not.
stage=$work/stage
DESTDIR=$stage "$cmake" --install "$build" --prefix /usr/local >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install"; }
check "staged executable" test -x "$stage$app_dir/loopplayer"
check "staged link" test "$(readlink "$stage/usr/local/bin/loopplayer")" = "$app_dir/loopplayer"
check "staged unit does not start /usr/local/bin/loopplayer" \
    grep -Fxq 'ExecStart=/usr/local/bin/loopplayer' "$stage/usr/local/lib/systemd/user/loopplayer.service"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
