#!/usr/bin/env bash
# What a distributor of the Windows installer needs besides it: which sources
# every shipped file was built from, their licences, and those sources.
#
#   bash scripts/build-windows-sources.sh licenses SDK STAGE VERSION
#     Writes STAGE/licenses/: MANIFEST.txt, each shipped file with the
#     source packages built into it (package, exact version, where it came
#     from, licence); SOURCE.txt, where the corresponding source is; and the
#     copyright file of each of those packages. Fails for a file of STAGE
#     that the table below does not know.
#   bash scripts/build-windows-sources.sh archive SDK BUILD VERSION
#     Writes BUILD/loopplayer-VERSION-sources.tar: the source packages of the
#     libraries as apt-get source fetches them (sources/), the recipe that
#     built them from those (recipe/), and the installer's MANIFEST.txt
#     (from BUILD/installer/stage, made first). The packages are
#     fetched once into the SDK cache's sources/ folder, through the apt
#     configuration of scripts/build-windows-sdk.sh, by their exact versions.
#
# SDK: the folder scripts/build-windows-sdk.sh printed.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
die() { printf 'build-windows-sources: %s\n' "$*" >&2; exit 1; }

[ $# = 4 ] || die "usage: $0 licenses SDK STAGE VERSION | archive SDK BUILD VERSION"
mode=$1
sdk=$(cd "$2" && pwd)
target=$3
version=$4
[ -f "$sdk/manifest" ] || die "$sdk is no Windows SDK folder (no manifest)"

# The packages whose sources the SDK built: "source <name>_<version>.dsc",
# from the mirror of its apt configuration, in Debian's pool.
mirror=$(awk '$1 == "deb-src" {print $2; exit}' "$(dirname "$sdk")/apt/sources.list" 2>/dev/null || true)
mirror=${mirror:-http://deb.debian.org/debian}
pool() { case $1 in lib?*) echo "${1:0:4}/$1" ;; *) echo "${1:0:1}/$1" ;; esac; }
declare -A from sdk_version
while read -r kind dsc; do
  [ "$kind" = source ] || continue
  name=${dsc%.dsc}
  p=${name%%_*}
  sdk_version[$p]=${name#*_}
  from[$p]="Debian 12 source package, $mirror/pool/main/$(pool "$p")/$dsc"
done <"$sdk/manifest"

# The packages of this machine whose files are shipped as Debian built them:
# the compiler's runtime, zlib, Qt's translations, the installer's own code.
declare -A host_binary=(
  [gcc-mingw-w64]=gcc-mingw-w64-x86-64-posix
  [mingw-w64]=mingw-w64-x86-64-dev
  [libz-mingw-w64]=libz-mingw-w64-dev
  [qt6-translations]=qt6-translations-l10n
  [nsis]=nsis
)
for source in "${!host_binary[@]}"; do
  binary=${host_binary[$source]}
  read -r src srcversion binversion < <(dpkg-query -W -f='${source:Package} ${source:Version} ${Version}\n' "$binary" 2>/dev/null) ||
    die "package $binary is not installed"
  [ "$src" = "$source" ] || die "$binary comes from source package $src, not $source"
  sdk_version[$source]=$srcversion
  from[$source]="Debian 12 package $binary $binversion; source: https://snapshot.debian.org/package/$source/$srcversion/"
done
# Built by Debian from GCC's own source package.
gcc_source=$(dpkg-query -W -f='${Built-Using}' gcc-mingw-w64-x86-64-posix 2>/dev/null | grep -o 'gcc-[0-9]* (= [^)]*)' || true)
[ -n "$gcc_source" ] && from[gcc-mingw-w64]+=" (GCC itself: source package $gcc_source)"

# Each package's licence, as built here.
declare -A licence=(
  [qt6-base]="LGPL-3.0-only (Qt's open-source terms); its bundled FreeType (FTL), libjpeg (IJG), libpng (libpng-2.0)"
  [ffmpeg]="LGPL-2.1-or-later (configured without --enable-gpl and --enable-nonfree)"
  [mpv]="LGPL-2.1-or-later (built with -Dgpl=false)"
  [libass]=ISC
  [freetype]="FTL (the FreeType licence)"
  [fribidi]=LGPL-2.1-or-later
  [harfbuzz]=MIT
  [libz-mingw-w64]=Zlib
  [mingw-w64]="ZPL-2.1 and MIT (winpthreads); the C runtime's start-up code, public domain and permissive"
  [gcc-mingw-w64]="GPL-3.0-or-later WITH GCC-exception-3.1"
  [qt6-translations]="LGPL-2.1 or GPL-3.0 with the Qt exception"
  [nsis]="Zlib; its LZMA and bzip2 decoders under their own terms (see nsis.copyright)"
)
# Their copyright files: the SDK's (of the source packages it built), else
# this machine's.
declare -A copyright=(
  [libz-mingw-w64]=$sdk/licenses/zlib.copyright
  [qt6-translations]=/usr/share/doc/qt6-translations-l10n/copyright
  [nsis]=/usr/share/doc/nsis/copyright
)
copyright_of() { echo "${copyright[$1]:-$sdk/licenses/$1.copyright}"; }
# The sources that go into the archive: what the LGPL asks to be offered.
archived=(qt6-base ffmpeg mpv libass freetype fribidi harfbuzz qt6-translations)

# Each shipped file (a glob, relative to the installed folder) and the
# source packages built into it. The program's own and the uninstaller are
# listed by name.
table=(
  "loopplayer.exe|loopplayer mingw-w64 gcc-mingw-w64"
  "qt.conf|loopplayer"
  "Qt6*.dll|qt6-base mingw-w64 gcc-mingw-w64"
  "plugins/*/*.dll|qt6-base mingw-w64 gcc-mingw-w64"
  "libmpv-2.dll|mpv ffmpeg libass freetype fribidi harfbuzz mingw-w64 gcc-mingw-w64"
  "zlib1.dll|libz-mingw-w64 mingw-w64"
  "libwinpthread-1.dll|mingw-w64"
  "libstdc++-6.dll|gcc-mingw-w64 mingw-w64"
  "libgcc_s_seh-1.dll|gcc-mingw-w64 mingw-w64"
  "translations/*.qm|qt6-translations"
  "uninstall.exe|nsis"
)

# Which sources each file of the installed folder STAGE is built from, into
# files_of (file -> packages) and shipped (every package named).
declare -A files_of
shipped=()
classify() {
  local stage=$1 file entry pattern packages
  while read -r file; do
    packages=
    for entry in "${table[@]}"; do
      pattern=${entry%%|*}
      # shellcheck disable=SC2053
      if [[ $file == $pattern ]]; then
        packages=${entry#*|}
        break
      fi
    done
    [ -n "$packages" ] || die "$file is installed, but nothing says which sources it is built from"
    files_of[$file]=$packages
    # shellcheck disable=SC2206
    shipped+=($packages)
  done < <(cd "$stage" && { find . -type f ! -path './licenses/*' -printf '%P\n'; echo uninstall.exe; } | sort -u)
  mapfile -t shipped < <(printf '%s\n' "${shipped[@]}" | sort -u)
}

manifest() {
  local file p mark
  echo "loopplayer $version for Windows: every file installed, and the sources built into it."
  echo "The corresponding source of each package marked [source] is in"
  echo "loopplayer-$version-sources.tar (see SOURCE.txt)."
  echo
  echo "Files"
  for file in $(printf '%s\n' "${!files_of[@]}" | sort); do
    echo "  $file: ${files_of[$file]}"
  done
  echo
  echo "Packages"
  for p in "${shipped[@]}"; do
    if [ "$p" = loopplayer ]; then
      echo "  loopplayer $version: this program"
      continue
    fi
    [ -n "${sdk_version[$p]:-}" ] || die "no version known for $p"
    mark=
    [[ " ${archived[*]} " == *" $p "* ]] && mark=" [source]"
    echo "  $p ${sdk_version[$p]}$mark"
    echo "    from: ${from[$p]}"
    echo "    licence: ${licence[$p]}; the terms in $p.copyright"
  done
}

case $mode in
  licenses)
    stage=$target
    mkdir -p "$stage/licenses"
    rm -f "$stage/licenses/"*
    classify "$stage"
    manifest >"$stage/licenses/MANIFEST.txt"
    for p in "${shipped[@]}"; do
      [ "$p" = loopplayer ] && continue
      f=$(copyright_of "$p")
      [ -f "$f" ] || die "no copyright file for $p ($f)"
      cp "$f" "$stage/licenses/$p.copyright"
    done
    cat >"$stage/licenses/SOURCE.txt" <<EOF
The libraries of loopplayer $version under the LGPL (Qt, FFmpeg, mpv, FriBidi)
and the other libraries built for it come with their corresponding source:
loopplayer-$version-sources.tar, which is distributed beside this program's
installer, loopplayer-$version-setup.exe. Ask whoever gave you the installer
for it. It holds each source package marked [source] in MANIFEST.txt as
Debian's archive serves it (a .dsc file and the archives it names, unpacked
with "dpkg-source -x"), and the recipe that built the libraries from them
(recipe/build-windows-sdk.sh). Each library is a DLL of its own in the
program's folder, which may be replaced by one built from modified source.
EOF
    ;;
  archive)
    out=$target
    cache=$(dirname "$sdk")
    aptdir=$cache/apt
    [ -f "$aptdir/sources.list" ] || die "no apt configuration of the SDK build in $aptdir"
    apt_opts=(-o Dir::Etc::SourceList="$aptdir/sources.list" -o Dir::Etc::SourceParts=/dev/null
              -o Dir::State::Lists="$aptdir/lists" -o Dir::Cache="$aptdir" -o Dir::Cache::archives="$aptdir/archives"
              -o Debug::NoLocking=true -o APT::Sandbox::User="$(id -un)")
    fetched=$cache/sources
    mkdir -p "$fetched"
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/sources" "$work/recipe"
    manifest=$out/installer/stage/licenses/MANIFEST.txt
    [ -f "$manifest" ] || die "no $manifest: make the installer first"
    for p in "${archived[@]}"; do
      dsc=${p}_${sdk_version[$p]}.dsc
      # Complete when every file the .dsc names is there with its checksum.
      complete() {
        [ -f "$fetched/$dsc" ] || return 1
        (cd "$fetched" && awk '/^Checksums-Sha256:/ {on = 1; next} /^[^ ]/ {on = 0} on {print $1 "  " $3}' "$dsc" |
          sha256sum --quiet -c - >/dev/null 2>&1)
      }
      if ! complete; then
        # apt names a version with its epoch, which file names leave out.
        full=$(apt-cache "${apt_opts[@]}" showsrc --only-source "$p" 2>/dev/null |
          awk -v v="${sdk_version[$p]}" '/^Version:/ {w = $2; sub(/^[0-9]+:/, "", w); if (w == v) {print $2; exit}}')
        [ -n "$full" ] || die "$p ${sdk_version[$p]} is no longer in the package lists of $aptdir"
        (cd "$fetched" && apt-get "${apt_opts[@]}" -qq source --download-only "$p=$full" >&2) ||
          die "could not fetch the source package $p ${sdk_version[$p]}"
        complete || die "the source package $p ${sdk_version[$p]} is incomplete in $fetched"
      fi
      cp "$fetched/$dsc" "$work/sources/"
      awk '/^Checksums-Sha256:/ {on = 1; next} /^[^ ]/ {on = 0} on {print $3}' "$fetched/$dsc" |
        while read -r f; do cp "$fetched/$f" "$work/sources/"; done
    done
    cp "$repo/scripts/build-windows-sdk.sh" "$repo/cmake/mingw-w64-x86_64.cmake" "$sdk/manifest" "$work/recipe/"
    cp "$manifest" "$work/MANIFEST.txt"
    tar -C "$work" --owner=0 --group=0 --sort=name -cf "$out/loopplayer-$version-sources.tar" \
      MANIFEST.txt sources recipe
    echo "$out/loopplayer-$version-sources.tar"
    ;;
  *)
    die "usage: $0 licenses SDK STAGE VERSION | archive SDK BUILD VERSION"
    ;;
esac
