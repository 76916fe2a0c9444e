#!/usr/bin/env bash
# Builds loopplayer for 64-bit Windows and its installer, and runs the Windows
# tests under wine on a private X server:
#   bash scripts/build-windows.sh
# 1. the libraries for Windows (scripts/build-windows-sdk.sh), taken from its
#    cache when they are there for these versions, built otherwise
# 2. the program and its tests in build-windows/, with Debian's mingw-w64
# 3. the installer, build-windows/loopplayer-<version>-setup.exe, signed when
#    a certificate is given (scripts/build-windows-sign.sh says how), and
#    beside it the sources of what it ships,
#    build-windows/loopplayer-<version>-sources.tar
#    (scripts/build-windows-sources.sh)
# 4. the tests (ctest), each Windows program run through wine
# LOOPPLAYER_SDK_CACHED=1: fail when the libraries are not in the cache
# rather than build them (CI, where building them takes too long).
# BUILD_DIR: the build folder (default build-windows).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-windows}

sdk_mode=()
[ "${LOOPPLAYER_SDK_CACHED:-}" = 1 ] && sdk_mode=(--cached)
sdk=$(bash scripts/build-windows-sdk.sh "${sdk_mode[@]}")

cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DLOOPPLAYER_WINDOWS_SDK="$sdk" -DLOOPPLAYER_BENCH=OFF
cmake --build "$build"
cmake --build "$build" --target installer
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
bash scripts/build-windows-sources.sh archive "$sdk" "$build" "$version"

# The tests under wine (tests/wine/run.sh), on an X server of xvfb-run's;
# the wine server they share goes with them.
export WINEPREFIX=$PWD/$build/wineprefix
xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" bash -c '
  ctest --test-dir "$0" --output-on-failure --no-tests=error -j4
  status=$?
  wineserver -k 2>/dev/null
  exit $status' "$build"
