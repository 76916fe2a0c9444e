#!/usr/bin/env bash
# Builds the .deb from the build tree and checks what a machine would get from
# it: files and link, owners and rights that let no account but root replace
# the program, dependencies, maintainer scripts, lintian, lint-clean desktop
# entries and unit. Then installs the tree under another prefix, which catches paths
# fixed when configuring instead of when installing. Never installs on this
# machine. Runs under a umask that lets the group write, as some builders
# have: it must not reach the package.
# Usage: package_test.sh <cpack> <cmake> <build dir>
set -euo pipefail

cpack=$1 cmake=$2 build=$3
app_dir=/opt/loopplayer
umask 0002
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/checks.sh"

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

# "mode owner/group path [-> target]" for every entry.
listing=$(dpkg-deb --contents "$deb" | awk '{ line = $1 " " $2; for (i = 6; i <= NF; i++) line = line " " $i; print line }')
entries=(
    "drwxr-xr-x root/root .$app_dir/"
    "-rwxr-xr-x root/root .$app_dir/loopplayer"
    "lrwxrwxrwx root/root ./usr/bin/loopplayer -> $app_dir/loopplayer"
    "-rw-r--r-- root/root ./usr/share/applications/loopplayer.desktop"
    "-rw-r--r-- root/root ./usr/share/icons/hicolor/256x256/apps/loopplayer.png"
    "-rw-r--r-- root/root ./usr/lib/systemd/user/loopplayer.service"
    "-rw-r--r-- root/root ./usr/share/doc/loopplayer/examples/loopplayer-autostart.desktop"
    "-rw-r--r-- root/root ./usr/share/doc/loopplayer/copyright"
    "-rw-r--r-- root/root ./usr/share/doc/loopplayer/changelog.Debian.gz"
    "-rw-r--r-- root/root ./usr/share/man/man1/loopplayer.1.gz"
    "-rw-r--r-- root/root ./usr/share/lintian/overrides/loopplayer"
)
for entry in "${entries[@]}"; do
    check "package lacks: $entry" grep -Fxq -- "$entry" <<<"$listing"
done
# Whoever may write a folder or file of the package may replace the program.
not_root=$(awk '$2 != "root/root"' <<<"$listing")
check "entries not owned by root: $not_root" test -z "$not_root"
writable=$(awk '$1 !~ /^l/ && (substr($1, 6, 1) != "-" || substr($1, 9, 1) != "-")' <<<"$listing")
check "entries others may write: $writable" test -z "$writable"
special=$(awk '$1 ~ /[sStT]/' <<<"$listing")
check "setuid, setgid or sticky entries: $special" test -z "$special"
# Nothing under /etc: autostart for every account, or an enabled unit, would
# start the player for people who never asked for it.
check "package installs into /etc" test -z "$(grep -F ' ./etc/' <<<"$listing")"

check "Package field" test "$(dpkg-deb -f "$deb" Package)" = loopplayer
check "Architecture field" test "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Names only, one a line, versions dropped.
depend_names=$(tr ',' '\n' <<<"$depends" | sed -E 's/\(.*\)//; s/^ +//; s/ +$//')
for name in 'libmpv[0-9]+' libqt6widgets6 libqt6gui6 fonts-noto-cjk qt6-translations-l10n qt6-wayland; do
    check "Depends lacks $name" grep -Exq -- "$name" <<<"$depend_names"
done
# A program that uses Qt's private symbols depends on the exact Qt build it
# was made with (its private ABI), and installs beside no other.
private_abi=$(grep -E -- '-private-abi$|^qt6-base-abi$' <<<"$depend_names" || true)
check "Depends names Qt's private ABI: $private_abi" test -z "$private_abi"
# Every library the packaged program links comes from a package it depends
# on: the one that holds that library on this machine.
root=$work/root
dpkg-deb -x "$deb" "$root"
# (Found as the dynamic linker finds it; dpkg knows it under /lib or /usr/lib,
# whichever its package names.)
libraries=$(env -i LD_LIBRARY_PATH= ldd "$root$app_dir/loopplayer")
for soname in $(objdump -p "$root$app_dir/loopplayer" | awk '$1 == "NEEDED" { print $2 }'); do
    library=$(awk -v name="$soname" '$1 == name && $2 == "=>" { print $3 }' <<<"$libraries")
    owner=
    for path in "$library" "$(realpath "$library")" "${library#/usr}"; do
        owner=$(dpkg -S "$path" 2>/dev/null | sed -E 's/:.*//; s/, .*//') && break
    done
    check "linked $soname ($library, from '$owner') is not among the dependencies" \
        grep -Fxq -- "$owner" <<<"$depend_names"
done

# Debian's own checks: an error or a warning fails, unless the tree's
# overrides give the reason it stays (listed for the log: with them shown,
# lintian fails on them too). Lintian warns when run as root, which says
# nothing about the package.
lintian=(lintian --fail-on error,warning)
if ! lintian_out=$("${lintian[@]}" "$deb" 2>&1); then
    printf '%s\n' "$lintian_out"
    fail "lintian"
fi
"${lintian[@]}" --show-overrides "$deb" 2>&1 | grep '^O:' || true
# The changelog's newest entry is this package's version: a version raised
# in CMakeLists.txt without an entry here ships a changelog that lies.
version=$(dpkg-deb -f "$deb" Version)
newest=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/loopplayer/changelog.Debian.gz | gzip -dc |
    sed -nE '1s/^loopplayer \(([^)]+)\).*/\1/p')
check "changelog's newest entry is '$newest', the package is $version" test "$newest" = "$version"

# No maintainer script makes a group, hands out a folder or touches a home
# folder: the package's own rights are the only ones, and each account's
# settings are its own.
dpkg-deb -e "$deb" "$work/control"
for script in preinst postinst prerm postrm config; do
    [ -e "$work/control/$script" ] || continue
    found=$(grep -nE 'addgroup|delgroup|groupadd|groupdel|groupmod|adduser|deluser|usermod|gpasswd|getent|statoverride|chgrp|chown|chmod|/home|HOME|~|/root' \
        "$work/control/$script" || true)
    check "$script handles groups, rights or home folders: $found" test -z "$found"
done

# The maintainer scripts run against stand-ins for every command they call,
# which log the call: what they would do to a machine, without doing it. Any
# other command is missing there and fails the script.
stubs=$work/stubs
mkdir "$stubs"
for command in rm rmdir; do
    printf '#!/bin/sh\necho "${0##*/} $*" >>"$STUB_LOG"\n' >"$stubs/$command"
    chmod +x "$stubs/$command"
done
# "script argument|expected calls, ;-separated"
script_cases=(
    "postrm remove|"
    "postrm upgrade|"
    "postrm purge|rm -f $app_dir/videoconfig.ini $app_dir/videoconfig.ini.*;rmdir $app_dir"
)
for case in "${script_cases[@]}"; do
    read -r script argument <<<"${case%%|*}"
    expected=$(tr ';' '\n' <<<"${case#*|}")
    log=$work/calls
    : >"$log"
    if [ ! -x "$work/control/$script" ]; then
        fail "$script missing or not executable"
        continue
    fi
    env -i PATH="$stubs" STUB_LOG="$log" /bin/sh "$work/control/$script" "$argument" || echo "exit $?" >>"$log"
    if [ "$(cat "$log")" != "$expected" ]; then
        fail "$script $argument did not make the expected calls"
        diff <(echo "$expected") "$log" || true
    fi
done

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
check "staged program folder not 755" test "$(stat -c %a "$stage$app_dir")" = 755
check "staged link" test "$(readlink "$stage/usr/local/bin/loopplayer")" = "$app_dir/loopplayer"
check "staged unit does not start /usr/local/bin/loopplayer" \
    grep -Fxq 'ExecStart=/usr/local/bin/loopplayer' "$stage/usr/local/lib/systemd/user/loopplayer.service"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
