#!/usr/bin/env bash
# Installs every build, run and test dependency of loopplayer from Debian's
# packages, plus any package named on the command line; with --windows also
# what the Windows build needs (scripts/build-windows.sh). Non-interactive and
# idempotent: does nothing when all are present. Installing needs root: run it
# as root or as an account that may use sudo.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config qt6-base-dev libmpv-dev libx11-dev libxext-dev libxcb1-dev libxfixes-dev
  # build: the X screen saver's suspension through xcb
  libxcb-screensaver0-dev
  # build: the Wayland side (the toolkit's native interface, the idle-inhibit protocol's code)
  qt6-base-private-dev libwayland-dev libwayland-bin wayland-protocols
  # run
  fonts-noto-cjk qt6-translations-l10n qt6-wayland
  # fuzz targets (libFuzzer comes with clang's runtime; the versionless name
  # follows the release's clang)
  clang libclang-rt-dev
  # test
  googletest libgtest-dev xvfb xauth xdotool x11-utils x11-xserver-utils openbox xfwm4 dbus-daemon dbus-bin ffmpeg libgl1-mesa-dri imagemagick
  zip fuse3 libfuse3-dev
  # test: a drive image mounted late
  e2fsprogs mount util-linux
  # test: the real desktops, savers and X servers
  xfce4-panel xfconf xfce4-notifyd libnotify-bin libglib2.0-bin xscreensaver xserver-xorg-core xserver-xorg-video-dummy
  # test: the Wayland compositors (sway, cage, weston, KDE's kwin_wayland,
  # shown in Xvfb), their idleness
  sway cage weston kwin-wayland swayidle jq util-linux
  # test: MATE's and KDE's window managers (marco wants MATE's settings
  # schemas), and a terminal on a second screen
  marco mate-settings-daemon-common kwin-x11 xterm
  # test: dbus-launch, which the start without a session bus must not reach
  dbus-x11
  # test: a headless GNOME session of the test's own (gnome-session's
  # manager and gnome-session-ctl, the settings daemon, the Shell with
  # XWayland), talked to from Python through GLib's D-Bus, keys named by
  # xkbcommon, its processes found with ps
  gnome-shell mutter xwayland gnome-session gnome-settings-daemon gjs python3-gi gir1.2-glib-2.0 libxkbcommon0 procps
  # package and its checks: dpkg-shlibdeps asks file what each binary is;
  # systemd-analyze checks the user unit
  dpkg-dev file desktop-file-utils systemd
  # test: read-only images swapped under the player (the media control's file stamp)
  squashfs-tools
  # test: systemd's end of the notify socket, read by the stalled-share test
  python3
  # test: the package as Debian checks it
  lintian
  # test: the deployment role, linted, run through a chroot connection (the
  # ansible package's community.general) against bare Debian roots
  ansible-core ansible ansible-lint debootstrap
  # test: how the role's copy of the video reaches its name
  inotify-tools
)
for arg in "$@"; do
  if [ "$arg" = --windows ]; then
    packages+=(
      # the cross toolchain and the tools the Windows libraries build with
      # (scripts/build-windows-sdk.sh): their sources come through apt-get
      # source, which unpacks with dpkg-dev
      gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
      meson nasm perl python3 make xz-utils bzip2 ca-certificates
      # the installer, and the tests under wine on an X server (the
      # engine tests ask the host's inotifywait which files were opened)
      nsis wine wine64 inotify-tools
      # signing the Windows programs and installer when a certificate is
      # given (scripts/build-windows-sign.sh), and the test of it
      osslsigncode openssl
    )
  else
    packages+=("$arg")
  fi
done

# A name that an installed package provides counts as there: Debian 13's
# qt6-base-dev provides libqt6opengl6-dev, a package of its own on 12.
provided=$(dpkg-query -W -f='${db:Status-Abbrev} ${Provides}\n' 2>/dev/null |
  awk '$1 == "ii" { $1 = ""; print }' | tr ',' '\n' | sed 's/(.*)//; s/[[:space:]]//g')
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' &&
    ! grep -qxF "$p" <<<"$provided"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps.sh: installing packages needs root: run it as root (su -c 'bash $(printf %q "$0")'), or install sudo and allow this account to use it" >&2
    exit 1
  fi
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
# Another apt or dpkg (an unattended upgrade, a second set-up) may hold the
# lock for a while: wait for it rather than fail.
apt=(apt-get -o DPkg::Lock::Timeout=600)
# The package lists have a lock of their own, which that option does not
# wait for: try again while another update holds it.
for try in $(seq 60); do
  if out=$("${sudo[@]}" env LC_ALL=C "${apt[@]}" update -qq 2>&1); then
    [ -z "$out" ] || printf '%s\n' "$out"
    break
  fi
  if ! grep -q 'Could not get lock' <<<"$out" || [ "$try" -eq 60 ]; then
    printf '%s\n' "$out" >&2
    exit 1
  fi
  sleep 10
done
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
