#!/usr/bin/env bash
# The sources beside the installer: for every package the installer's
# manifest marks [source], its source package whole (each file the .dsc
# names, with its checksum) and at the version the SDK was built from; the
# LGPL libraries among them; the recipe that built them; the manifest the
# installer carries.
#   sources_test.sh ARCHIVE STAGE SDK REPO
set -euo pipefail
archive=$1
stage=$2
sdk=$3
repo=$4
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$archive" ] || fail "no $archive (scripts/build-windows.sh makes it after the installer)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar -C "$work" -xf "$archive"
cmp -s "$work/MANIFEST.txt" "$stage/licenses/MANIFEST.txt" || fail "the archive's manifest is not the installer's"
cmp -s "$work/recipe/build-windows-sdk.sh" "$repo/scripts/build-windows-sdk.sh" || fail "the recipe is not this build's"
cmp -s "$work/recipe/manifest" "$sdk/manifest" || fail "the SDK's manifest is not in the recipe"

marked=$(sed -n 's/^  \([a-z0-9.+-]*\) \([^ ]*\) \[source\]$/\1_\2/p' "$work/MANIFEST.txt")
for lgpl in qt6-base ffmpeg mpv fribidi qt6-translations; do
  grep -q "^${lgpl}_" <<<"$marked" || fail "$lgpl, under the LGPL, has no source in the archive"
done
for name in $marked; do
  dsc=$work/sources/$name.dsc
  [ -f "$dsc" ] || fail "no $name.dsc"
  files=$(awk '/^Checksums-Sha256:/ {on = 1; next} /^[^ ]/ {on = 0} on {print $1 "  " $3}' "$dsc")
  [ -n "$files" ] || fail "$name.dsc names no files"
  (cd "$work/sources" && sha256sum --quiet -c - <<<"$files") || fail "$name is not whole in the archive"
  # A package the SDK built is there at the version it built.
  package=${name%%_*}
  if grep -q "^source ${package}_" "$sdk/manifest"; then
    grep -qxF "source $name.dsc" "$sdk/manifest" || fail "$name is not the version the SDK was built from"
  fi
done
echo "PASS: $(wc -l <<<"$marked") source packages whole, at their versions, with the recipe and the manifest"
