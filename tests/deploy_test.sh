#!/usr/bin/env bash
# Runs the deployment role (deploy/ansible) against bare Debian 12 and 13
# roots (debootstrap minbase: no Python, no desktop) through a chroot
# connection, with the package built from this tree, three times:
#  1. everything: desktop, package, kiosk account, default settings, video,
#     autologin, unit or autostart entry, no banners or blanking;
#  2. the same again: nothing may change;
#  3. a new video: only that changes, by a rename, a process holding the
#     old file still reads all of it, and the session is not restarted.
# Debian 12 gets LightDM with Xfce (the autostart entry, found from Debian's
# default session) and the package from a path here, Debian 13 GDM with GNOME
# (the user unit, found from the session named) and the package from a URL;
# a third root, whose display manager is another, must be refused untouched.
# Each setting is read back through the component that reads it on a display
# (LightDM's merged configuration, xfconf, gsettings, the installed player
# itself on an X server of the test's) where the root has it. Also lints the
# role.
# Root only, as debootstrap and chroot are; exit 77 otherwise or when the
# roots cannot be made. The bare roots are kept in $LOOPPLAYER_DEPLOY_CACHE
# (/var/cache/loopplayer/deploy) for the next run.
# Usage: deploy_test.sh <cpack> <build dir> <source dir>
set -euo pipefail

cpack=$1 build=$2 source=$3
cache=${LOOPPLAYER_DEPLOY_CACHE:-/var/cache/loopplayer/deploy}
suites=(bookworm trixie)

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: needs root (debootstrap, chroot)"
    exit 77
fi

source "$(dirname "$0")/checks.sh"

# The role must lint clean before it runs anywhere.
(cd "$source/deploy/ansible" && ANSIBLE_NOCOLOR=1 ansible-lint --nocolor -q) || fail "ansible-lint"
(cd "$source/deploy/ansible" && ansible-playbook -i inventory.yml --syntax-check site.yml >/dev/null) ||
    fail "syntax check"

# The mirror this machine's apt uses, as the roots will.
mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' \
    /etc/apt/sources.list 2>/dev/null || true)
if [ -z "$mirror" ]; then
    echo "SKIP: no apt mirror in this machine's sources"
    exit 77
fi
mkdir -p "$cache"
for suite in "${suites[@]}"; do
    base=$cache/$suite-minbase.tar
    [ -s "$base" ] && continue
    staging=$(mktemp -d "$cache/$suite.XXXX")
    # The root's own / : mktemp makes it for root alone.
    chmod 755 "$staging"
    if ! debootstrap --variant=minbase "$suite" "$staging" "$mirror" >"$cache/debootstrap-$suite.log" 2>&1; then
        rm -rf "$staging"
        echo "SKIP: debootstrap $suite failed: $(tail -n 3 "$cache/debootstrap-$suite.log")"
        exit 77
    fi
    tar -C "$staging" -cf "$base.tmp" . && mv "$base.tmp" "$base"
    rm -rf "$staging"
done

work=$(mktemp -d /var/tmp/loopplayer-deploy.XXXX)
roots=()
cleanup() {
    local root
    [ -z "${watcher:-}" ] || kill "$watcher" 2>/dev/null || true
    [ -z "${server:-}" ] || kill "$server" 2>/dev/null || true
    for root in "${roots[@]}"; do
        umount -l "$root/dev" "$root/proc" 2>/dev/null || true
    done
    # Never delete through a mount that is still there.
    if grep -q " $work/" /proc/mounts; then
        echo "mounts under $work remain; not deleting it"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
# ctest ends a test that overruns with a signal: the mounts go then too.
trap 'exit 143' TERM INT

if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    exit 1
fi
deb=$(echo "$work"/out/*.deb)

# Two videos that differ, the second one for the change of video.
for n in 1 2; do
    ffmpeg -loglevel error -f lavfi -i "testsrc=size=160x120:rate=10:duration=$n" -pix_fmt yuv420p "$work/video$n.mp4"
done

# The package also from a web server, as a URL that a host fetches itself
# (the roots share this machine's network).
python3 -u -m http.server --bind 127.0.0.1 --directory "$work/out" 0 >"$work/http.log" 2>&1 &
server=$!
port=
for _ in $(seq 100); do
    port=$(sed -nE 's/.* port ([0-9]+) .*/\1/p' "$work/http.log")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "the web server did not start: $(cat "$work/http.log")"; exit 1; }

# suite|host variables (YAML, one line)
hosts=(
    "bookworm|{loopplayer_looptime: 42, loopplayer_desktop_packages: [lightdm, xfce4]}"
    "trixie|{loopplayer_looptime: 7, loopplayer_screen: HDMI-1, loopplayer_session: gnome, loopplayer_desktop_packages: [gdm3, gnome-session], loopplayer_package: 'http://127.0.0.1:$port/$(basename "$deb")'}"
)
inventory=$work/inventory.yml
{
    echo "displays:"
    echo "  vars:"
    echo "    ansible_connection: community.general.chroot"
    echo "    loopplayer_package: $deb"
    echo "    loopplayer_video: $work/video.mp4"
    echo "    loopplayer_desktop_install_recommends: false"
    echo "  hosts:"
} >"$inventory"
# make_root <suite> <folder>: a bare root of that release there, whose apt
# reaches this machine's mirror, and where no service starts: the display
# managers would reach for this machine's screens.
host_release=$(. /etc/os-release && echo "$VERSION_CODENAME")
make_root() {
    local suite=$1 root=$2
    # The package built here installs on this machine's release and the
    # ones after it: on a newer machine the older release's host is one of
    # this release, its desktop and settings the same.
    [ "$suite" != bookworm ] || suite=$host_release
    mkdir "$root"
    tar -C "$root" -xf "$cache/$suite-minbase.tar"
    cp /etc/apt/sources.list.d/*.sources "$root/etc/apt/sources.list.d/" 2>/dev/null || true
    [ ! -f /etc/apt/sources.list ] || cp /etc/apt/sources.list "$root/etc/apt/"
    # This machine's sources name its release; each root's name its own.
    [ "$suite" = "$host_release" ] ||
        sed -i "s/$host_release/$suite/g" "$root"/etc/apt/sources.list.d/*.sources "$root"/etc/apt/sources.list 2>/dev/null || true
    # Names resolve in a root as on this machine (its mirror may be named
    # in its hosts file alone, as on a machine behind a relay).
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    cp /etc/hosts "$root/etc/hosts"
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod 755 "$root/usr/sbin/policy-rc.d"
    roots+=("$root")
    mount --bind /dev "$root/dev"
    mount -t proc proc "$root/proc"
}
for host in "${hosts[@]}"; do
    suite=${host%%|*}
    make_root "$suite" "$work/$suite"
    echo "    $work/$suite: ${host#*|}" >>"$inventory"
done
displays=("${roots[@]}")

# play <run> [inventory]: the playbook, its log in $work/run<run>.log.
play() {
    local run=$1 hosts=${2:-$inventory} rc=0
    ANSIBLE_NOCOLOR=1 ANSIBLE_LOCAL_TEMP=$work/ansible-tmp ANSIBLE_FORCE_COLOR=0 \
        ansible-playbook -i "$hosts" "$source/deploy/ansible/site.yml" >"$work/run$run.log" 2>&1 || rc=$?
    sed -n '/^PLAY RECAP/,$p' "$work/run$run.log"
    return $rc
}
# changed <run> <root>: the changed= count of that host in that run's recap.
changed() {
    sed -nE "s|^$2 +:.* changed=([0-9]+) .*|\1|p" "$work/run$1.log"
}
in_root() {
    local root=$1
    shift
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"
}
# as_kiosk <root> <command...>: the kiosk account's command on a bus of its own
# (whose daemon talks on stderr).
as_kiosk() {
    local root=$1
    shift
    in_root "$root" runuser -u kiosk -- env -i HOME=/home/kiosk PATH=/usr/bin:/bin dbus-run-session -- "$@"
}
# section_value <file> <section> <key>: the key's value in that section.
section_value() {
    awk -v section="[$2]" -v key="$3" '
        /^\[/ { inside = ($0 == section) }
        inside && $0 ~ "^" key "=" { sub("^" key "=", ""); value = $0 }
        END { print value }' "$1"
}

cp "$work/video1.mp4" "$work/video.mp4"
# A machine whose display manager is another (SDDM here): the role stops
# rather than install a second one to fight it for the screen.
other=$work/other
make_root bookworm "$other"
mkdir -p "$other/etc/X11"
echo /usr/bin/sddm >"$other/etc/X11/default-display-manager"
sed -n '1,/^  hosts:/p' "$inventory" >"$work/other.yml"
echo "    $other:" >>"$work/other.yml"
if play -other "$work/other.yml" >/dev/null; then
    fail "the role went on beside SDDM"
fi
check "the role's refusal beside SDDM does not say why: $(grep -E '^(fatal|failed)' "$work/run-other.log")" \
    grep -q 'is sddm, not LightDM' "$work/run-other.log"
check "the role installed a display manager beside SDDM" test ! -e "$other/usr/sbin/lightdm"
check "the role installed the package beside SDDM" test ! -e "$other/opt/loopplayer"

start=$(date +%s)
if ! play 1; then
    tail -n 40 "$work/run1.log"
    fail "first run"
fi
echo "first run: $(($(date +%s) - start)) s"
# A new log-in is asked for (and skipped: no systemd runs a root).
restart='RUNNING HANDLER [loopplayer_display : Check that systemd runs the machine]'
check "first run did not restart the session" grep -Fq "$restart" "$work/run1.log"
check "no host fetched the package from its URL" grep -q "GET /$(basename "$deb") HTTP/1.1\" 200" "$work/http.log"

for host in "${hosts[@]}"; do
    suite=${host%%|*}
    root=$work/$suite
    home=$root/home/kiosk
    check "$suite: no kiosk account" in_root "$root" getent passwd kiosk >/dev/null
    check "$suite: video differs from the inventory's" cmp -s "$work/video1.mp4" "$root/srv/loopplayer/video.mp4"
    ini=$root/opt/loopplayer/videoconfig.ini
    expected="[config] filename=/srv/loopplayer/video.mp4"
    case $suite in
    bookworm) expected+=" looptime=42" ;;
    trixie) expected+=" looptime=7 screen=HDMI-1" ;;
    esac
    settings=$(grep -v '^#' "$ini" | tr '\n' ' ' | sed 's/ $//')
    check "$suite: default settings are '$settings', not '$expected'" test "$settings" = "$expected"
    check "$suite: default settings not root's 644" test "$(stat -c '%U %a' "$ini")" = "root 644"
    unit_link=$home/.config/systemd/user/graphical-session.target.wants/loopplayer.service
    autostart=$home/.config/autostart/loopplayer.desktop
    case $suite in
    bookworm)
        check "$suite: autostart entry is not the package's" \
            cmp -s "$root/usr/share/doc/loopplayer/examples/loopplayer-autostart.desktop" "$autostart"
        check "$suite: autostart entry not the account's" \
            test "$(in_root "$root" stat -c %U /home/kiosk/.config/autostart/loopplayer.desktop)" = kiosk
        check "$suite: unit enabled beside the autostart entry" test ! -e "$unit_link" -a ! -L "$unit_link"
        lightdm=$(in_root "$root" lightdm --show-config 2>&1 || true)
        check "$suite: LightDM does not log kiosk in: $lightdm" grep -Eq '^ *[A-Z]*  *autologin-user=kiosk$' <<<"$lightdm"
        dnd=$(as_kiosk "$root" xfconf-query -c xfce4-notifyd -p /do-not-disturb 2>/dev/null || true)
        check "$suite: Xfce's do not disturb is '$dnd'" test "$dnd" = true
        dpms=$(as_kiosk "$root" xfconf-query -c xfce4-power-manager -p /xfce4-power-manager/dpms-enabled 2>/dev/null || true)
        check "$suite: Xfce's display power management is '$dpms'" test "$dpms" = false
        ;;
    trixie)
        check "$suite: unit not enabled" test "$(readlink "$unit_link")" = /usr/lib/systemd/user/loopplayer.service
        check "$suite: the unit's target is not there" test -f "$root/usr/lib/systemd/user/graphical-session.target"
        check "$suite: autostart entry beside the unit" test ! -e "$autostart"
        daemon=$root/etc/gdm3/daemon.conf
        check "$suite: GDM's automatic login not on" test "$(section_value "$daemon" daemon AutomaticLoginEnable)" = true
        check "$suite: GDM does not log kiosk in" test "$(section_value "$daemon" daemon AutomaticLogin)" = kiosk
        for setting in "org.gnome.desktop.notifications show-banners|false" \
            "org.gnome.desktop.session idle-delay|uint32 0" \
            "org.gnome.desktop.screensaver lock-enabled|false"; do
            read -r schema key <<<"${setting%|*}"
            value=$(as_kiosk "$root" gsettings get "$schema" "$key" 2>/dev/null || true)
            check "$suite: $schema $key is '$value'" test "$value" = "${setting#*|}"
        done
        ;;
    esac
done

# Each display as its account would see it: the installed player, started
# from the kiosk account's log-in with nothing of its own, plays the
# deployed video with the default's pause. On an X server of the test's own.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
display=:$(head -n 1 "$work/display")
for host in "${hosts[@]}"; do
    suite=${host%%|*}
    root=$work/$suite
    log=$work/$suite-player.log
    looptime=$(sed -nE 's/.*loopplayer_looptime: ([0-9]+).*/\1/p' <<<"${host#*|}")
    # chroot, env and setpriv each hand their process on: the one started is the player.
    chroot "$root" setpriv --reuid=kiosk --regid=kiosk --init-groups env -i HOME=/home/kiosk PATH=/usr/bin:/bin \
        LANG=C.UTF-8 DISPLAY="$display" QT_QPA_PLATFORM=xcb /usr/bin/loopplayer >"$log" 2>&1 &
    player=$!
    for _ in $(seq 600); do
        grep -q 'play ended after' "$log" && break
        kill -0 "$player" 2>/dev/null || break
        sleep 0.1
    done
    kill "$player" 2>/dev/null || true
    wait "$player" 2>/dev/null || true
    check "$suite: the player did not read the default: $(cat "$log")" \
        grep -Fq "video \"/srv/loopplayer/video.mp4\", pause $looptime s" "$log"
    check "$suite: the player did not play the video to its end" grep -q 'play ended after' "$log"
    screen=$(sed -nE 's/.*loopplayer_screen: ([^,}]+).*/\1/p' <<<"${host#*|}")
    [ -z "$screen" ] || check "$suite: the player did not look for screen $screen" grep -Fq "screen \"$screen\"" "$log"
done
kill "$xvfb"
wait "$xvfb" 2>/dev/null || true

if ! play 2; then
    tail -n 40 "$work/run2.log"
    fail "second run"
fi
check "second run restarted the session" test -z "$(grep -F "$restart" "$work/run2.log")"
for root in "${displays[@]}"; do
    check "second run changed something on $root: $(grep -E '^changed:' "$work/run2.log" | tr '\n' ' ')" \
        test "$(changed 2 "$root")" = 0
done

# A new video: each host's old file stays whole for whoever has it open, and
# the name only ever appears by a rename (no write to it in place).
cp "$work/video2.mp4" "$work/video.mp4"
root=${displays[0]}
exec {held}<"$root/srv/loopplayer/video.mp4"
inode=$(stat -c %i "$root/srv/loopplayer/video.mp4")
inotifywait -m -e modify,close_write,create,moved_to,attrib --format '%e %f' "$root/srv/loopplayer" \
    >"$work/events" 2>"$work/watch.log" &
watcher=$!
for _ in $(seq 100); do
    grep -q 'Watches established' "$work/watch.log" && break
    sleep 0.1
done
if ! play 3; then
    tail -n 40 "$work/run3.log"
    fail "third run"
fi
kill "$watcher"
wait "$watcher" 2>/dev/null || true
watcher=
events=$(grep ' video\.mp4$' "$work/events" | tr '\n' ';' || true)
check "the video's name saw '$events', not one rename" test "$events" = "MOVED_TO video.mp4;"
check "the video kept its inode" test "$(stat -c %i "$root/srv/loopplayer/video.mp4")" != "$inode"
check "the held old video is not all there" cmp -s "$work/video1.mp4" - <&"$held"
check "a new video restarted the session" test -z "$(grep -F "$restart" "$work/run3.log")"
for root in "${displays[@]}"; do
    check "$root: the new video is not there" cmp -s "$work/video2.mp4" "$root/srv/loopplayer/video.mp4"
    check "third run changed $(changed 3 "$root") on $root, not the video alone" test "$(changed 3 "$root")" = 1
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed; the runs' logs:"
    for n in 1 2 3; do
        # What changed on the first run is everything.
        pattern='^(fatal|failed|changed)'
        [ "$n" != 1 ] || pattern='^(fatal|failed)'
        [ ! -f "$work/run$n.log" ] || grep -E "$pattern" "$work/run$n.log" | sed "s/^/run $n: /"
    done
    exit 1
fi
echo "all checks passed"
