#!/usr/bin/env bash
# Builds the libraries the Windows build of loopplayer links, from Debian 12's
# own source packages, with Debian's mingw-w64 (posix threads):
#   qt/     Qt 6 (Core, Gui, Widgets, OpenGL widgets, Test; the windows platform
#           plugin), with the host's Qt tools
#   mpv/    libmpv (a DLL) on FFmpeg, libass, FreeType, FriBidi, HarfBuzz
#           (static inside it); mpv and FFmpeg in their LGPL configuration
#   gtest/  GoogleTest, from the googletest package's sources
#   licenses/  each source package's copyright file
# into a folder of the cache keyed by the source and tool versions and by this
# script, and prints that folder. A folder already complete for the same key
# is reused as it is.
#
#   bash scripts/build-windows-sdk.sh            build when missing, print the folder
#   bash scripts/build-windows-sdk.sh --cached   print the folder; fail when it is missing
#
# LOOPPLAYER_SDK_CACHE: the cache (default /var/cache/loopplayer/windows-sdk).
# JOBS: parallel jobs (default: the number of processors).
# The sources come through a private apt configuration (its own deb-src list of
# bookworm, its own package lists) inside the cache; the machine's apt
# configuration is left as it is. Installing the tools needs root or sudo
# (scripts/install-deps.sh --windows); the build itself does not.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
cache=${LOOPPLAYER_SDK_CACHE:-/var/cache/loopplayer/windows-sdk}
jobs=${JOBS:-$(nproc)}
mode=build
case ${1:-} in
  --cached) mode=cached ;;
  "") ;;
  *) echo "usage: $0 [--cached]" >&2; exit 2 ;;
esac

log() { printf 'build-windows-sdk: %s\n' "$*" >&2; }
die() { log "$*"; exit 1; }

# The host's Qt tools build Qt for Windows: they must be the same release as
# the source, which holds on Debian 12 only.
. /etc/os-release
[ "${VERSION_CODENAME:-}" = bookworm ] || die "builds on Debian 12 (bookworm) only; this is ${PRETTY_NAME:-unknown}"

if [ "$mode" = build ]; then
  bash "$here/install-deps.sh" --windows >&2
fi

triple=x86_64-w64-mingw32
sources=(qt6-base ffmpeg mpv libass freetype fribidi harfbuzz)
tools=(gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
       qt6-base-dev qt6-base-dev-tools libz-mingw-w64-dev googletest meson nasm cmake ninja-build)

mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

# The package mirror this machine's apt uses.
mirror=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
[ -n "$mirror" ] || mirror=$(awk '$1=="deb"{for(i=2;i<=NF;i++) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' \
                             /etc/apt/sources.list 2>/dev/null || true)
mirror=${mirror:-http://deb.debian.org/debian}

# bookworm and its point-release updates (the security archive's own pool
# is left out: its updates reach the point releases).
aptdir=$cache/apt
mkdir -p "$aptdir/lists/partial" "$aptdir/archives/partial"
printf 'deb-src %s bookworm main\ndeb-src %s bookworm-updates main\n' "$mirror" "$mirror" >"$aptdir/sources.list"
apt_opts=(-o Dir::Etc::SourceList="$aptdir/sources.list" -o Dir::Etc::SourceParts=/dev/null
          -o Dir::State::Lists="$aptdir/lists" -o Dir::Cache="$aptdir" -o Dir::Cache::archives="$aptdir/archives"
          -o Debug::NoLocking=true -o APT::Sandbox::User="$(id -un)")
apt-get "${apt_opts[@]}" -qq update >&2 || die "could not read the source package lists from $mirror"

# The key: the source packages as apt would fetch them now, the tools' versions,
# and the build's own recipe.
manifest=$(
  for p in "${sources[@]}"; do
    dsc=$(apt-get "${apt_opts[@]}" source --print-uris "$p" 2>/dev/null | awk '$2 ~ /\.dsc$/ {print $2}')
    [ -n "$dsc" ] || { echo "no source package $p" >&2; exit 1; }
    echo "source $dsc"
  done
  for t in "${tools[@]}"; do
    echo "tool $t $(dpkg-query -W -f='${Version}' "$t" 2>/dev/null || echo none)"
  done
  # Comments and blank lines change nothing that is built.
  echo "recipe $(cat "$0" "$repo/cmake/mingw-w64-x86_64.cmake" | grep -v -E '^[[:space:]]*(#|$)' |
                   sha256sum | cut -c1-16)"
) || die "could not name the sources"
key=$(sha256sum <<<"$manifest" | cut -c1-16)
sdk=$cache/$key

if [ -f "$sdk/complete" ]; then
  log "reusing $sdk"
  echo "$sdk"
  exit 0
fi
if [ "$mode" = cached ]; then
  die "no Windows SDK for these versions in $cache (key $key); build it with: bash scripts/build-windows-sdk.sh"
fi

exec 9>"$cache/.lock"
flock 9
if [ -f "$sdk/complete" ]; then
  echo "$sdk"
  exit 0
fi

log "building $sdk with $jobs jobs (logs in $sdk/build/*.log)"
start=$(date +%s)
rm -rf "$sdk"
mkdir -p "$sdk/build" "$sdk/licenses"
printf '%s\n' "$manifest" >"$sdk/manifest"
build=$sdk/build
mpv_prefix=$sdk/mpv
qt_prefix=$sdk/qt
gtest_prefix=$sdk/gtest
toolchain=$repo/cmake/mingw-w64-x86_64.cmake

# Runs one step with its output in a log; on failure shows the log's end.
step() {
  local name=$1
  shift
  log "$name"
  # In a process of its own, so that the step stops at its first failing
  # command (errexit does not hold inside a condition).
  ("$@") >"$build/$name.log" 2>&1 &
  if ! wait $!; then
    tail -n 40 "$build/$name.log" >&2
    die "$name failed (log: $build/$name.log)"
  fi
}

fetch() {
  cd "$build"
  apt-get "${apt_opts[@]}" source "${sources[@]}"
}
step fetch fetch
srcdir() { find "$build" -maxdepth 1 -type d -name "$1-[0-9]*" ! -name "*-build" | head -n 1; }
for p in "${sources[@]}"; do
  d=$(srcdir "$p")
  [ -n "$d" ] || die "source of $p not unpacked"
  cp "$d/debian/copyright" "$sdk/licenses/$p.copyright"
done
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$sdk/licenses/zlib.copyright"
cp /usr/share/doc/googletest/copyright "$sdk/licenses/googletest.copyright"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$sdk/licenses/mingw-w64.copyright"
cp /usr/share/doc/gcc-mingw-w64-x86-64-posix/copyright "$sdk/licenses/gcc-mingw-w64.copyright" 2>/dev/null ||
  cp /usr/share/doc/gcc-mingw-w64-base/copyright "$sdk/licenses/gcc-mingw-w64.copyright"

export PKG_CONFIG_LIBDIR=$mpv_prefix/lib/pkgconfig:/usr/$triple/lib/pkgconfig
export PKG_CONFIG_PATH=
cross=$build/meson-cross.txt
cat >"$cross" <<EOF
[binaries]
c = '$triple-gcc-posix'
cpp = '$triple-g++-posix'
ar = '$triple-ar'
strip = '$triple-strip'
windres = '$triple-windres'
nasm = 'nasm'
pkgconfig = 'pkg-config'

[properties]
pkg_config_libdir = ['$mpv_prefix/lib/pkgconfig', '/usr/$triple/lib/pkgconfig']

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF

meson_static() {
  local src=$1
  shift
  meson setup "$build/$(basename "$src")-build" "$src" --cross-file "$cross" --prefix "$mpv_prefix" \
    --libdir lib --buildtype release --default-library static --wrap-mode nofallback "$@"
  ninja -C "$build/$(basename "$src")-build" -j "$jobs" install
}

freetype() {
  meson_static "$(srcdir freetype)" -Dbrotli=disabled -Dbzip2=disabled -Dharfbuzz=disabled -Dpng=disabled \
    -Dzlib=disabled -Dtests=disabled
}
fribidi() {
  meson_static "$(srcdir fribidi)" -Ddocs=false
}
harfbuzz() {
  meson_static "$(srcdir harfbuzz)" -Dfreetype=enabled -Dglib=disabled -Dgobject=disabled -Dcairo=disabled \
    -Dchafa=disabled -Dicu=disabled -Dgraphite=disabled -Dgraphite2=disabled -Dgdi=disabled \
    -Ddirectwrite=disabled -Dtests=disabled -Ddocs=disabled -Dintrospection=disabled -Dbenchmark=disabled
}
libass() {
  local src
  src=$(srcdir libass)
  mkdir -p "$build/libass-build"
  cd "$build/libass-build"
  "$src/configure" --host=$triple --prefix="$mpv_prefix" --disable-shared --enable-static \
    --disable-fontconfig --disable-require-system-font-provider CC=$triple-gcc-posix
  make -j "$jobs" install
}
ffmpeg() {
  local src
  src=$(srcdir ffmpeg)
  mkdir -p "$build/ffmpeg-build"
  cd "$build/ffmpeg-build"
  # LGPL: neither --enable-gpl nor --enable-nonfree. Decoding only: no
  # encoders (but PNG, for the engine's image output that the tests read
  # frames from), muxers, devices or network.
  "$src/configure" --prefix="$mpv_prefix" --enable-cross-compile --arch=x86_64 --target-os=mingw32 \
    --cross-prefix=$triple- --cc=$triple-gcc-posix --cxx=$triple-g++-posix \
    --pkg-config=pkg-config --pkg-config-flags=--static \
    --enable-static --disable-shared --disable-programs --disable-doc --disable-debug \
    --disable-encoders --enable-encoder=png --disable-muxers --disable-indevs --disable-outdevs --disable-network
  make -j "$jobs"
  make install
}
mpv() {
  local src
  src=$(srcdir mpv)
  # libmpv alone, LGPL, drawing through the render API (OpenGL) or its own
  # WGL window; sound through WASAPI.
  meson setup "$build/mpv-build" "$src" --cross-file "$cross" --prefix "$mpv_prefix" --libdir lib \
    --buildtype release --default-library shared -Dprefer_static=true --wrap-mode nofallback \
    -Dgpl=false -Dcplayer=false -Dlibmpv=true -Dtests=false \
    -Dlua=disabled -Djavascript=disabled -Dlibarchive=disabled -Dlibbluray=disabled -Ddvdnav=disabled \
    -Dcdda=disabled -Ddvbin=disabled -Drubberband=disabled -Dlcms2=disabled -Duchardet=disabled \
    -Dvapoursynth=disabled -Dzimg=disabled -Dsdl2=disabled -Diconv=disabled -Djpeg=disabled \
    -Dlibplacebo=disabled -Dshaderc=disabled -Dspirv-cross=disabled -Dvulkan=disabled -Dd3d11=disabled \
    -Degl-angle=disabled -Dgl-win32=enabled -Dgl=enabled -Dwasapi=enabled \
    -Dmanpage-build=disabled -Dhtml-build=disabled -Dpdf-build=disabled
  ninja -C "$build/mpv-build" -j "$jobs" install
}
media_chain() {
  step freetype freetype
  step fribidi fribidi
  step harfbuzz harfbuzz
  step libass libass
  step ffmpeg ffmpeg
  step mpv mpv
}

qt() {
  local src
  src=$(srcdir qt6-base)
  # The dfsg source has no wintab.h: no tablet events.
  cmake -G Ninja -S "$src" -B "$build/qt-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$qt_prefix" -DCMAKE_BUILD_TYPE=Release \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$(gcc -print-multiarch)/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_tabletevent=OFF -DFEATURE_vulkan=OFF \
    -DINPUT_opengl=desktop
  cmake --build "$build/qt-build" -j "$jobs"
  cmake --install "$build/qt-build"
}
gtest() {
  cmake -G Ninja -S /usr/src/googletest -B "$build/gtest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$gtest_prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF
  cmake --build "$build/gtest-build" -j "$jobs"
  cmake --install "$build/gtest-build"
}
qt_chain() {
  step qt qt
  step gtest gtest
}

# The two chains side by side: each has long stretches on one processor.
media_chain &
media_pid=$!
qt_chain &
qt_pid=$!
status=0
wait $media_pid || status=1
wait $qt_pid || status=1
[ $status -eq 0 ] || die "failed"

rm -rf "$build"
date -u +%FT%TZ >"$sdk/complete"
log "built in $(($(date +%s) - start)) s"
echo "$sdk"
