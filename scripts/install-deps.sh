#!/usr/bin/env bash
# Installs every build, run and test dependency of loopplayer from Debian's
# packages, plus any package named on the command line. Non-interactive and
# idempotent: does nothing when all are present.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config qt6-base-dev libmpv-dev libx11-dev libxext-dev libxcb1-dev
  # run
  fonts-noto-cjk qt6-translations-l10n
  # fuzz targets (libFuzzer comes with clang's runtime)
  clang libclang-rt-14-dev
  # test
  googletest libgtest-dev xvfb xauth xdotool x11-utils x11-xserver-utils openbox xfwm4 dbus-daemon dbus-bin ffmpeg libgl1-mesa-dri imagemagick
  # package and its checks
  dpkg-dev desktop-file-utils
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
