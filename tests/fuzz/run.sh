#!/usr/bin/env bash
# Builds one fuzz target with clang and runs it for a while:
#   tests/fuzz/run.sh settingsfile_fuzz|numeric_fuzz SECONDS [libFuzzer options...]
# Build tree: $FUZZ_BUILD_DIR (default /tmp/loopplayer-fuzz-build). New inputs
# go to $FUZZ_BUILD_DIR/corpus/TARGET, so the seeds in the tree stay as they
# are; crashing inputs go to $FUZZ_BUILD_DIR/artifacts/.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=${FUZZ_BUILD_DIR:-/tmp/loopplayer-fuzz-build}

# Two targets started side by side share the build tree: one builds at a time.
mkdir -p "$build"
exec 9>"$build/.run-lock"
flock 9
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DLOOPPLAYER_FUZZ=ON -DLOOPPLAYER_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target "$target" >/dev/null
flock -u 9

corpus="$build/corpus/$target"
mkdir -p "$corpus" "$build/artifacts"
options=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-")
if [ -f "$here/$target.dict" ]; then
  options+=(-dict="$here/$target.dict")
fi
exec "$build/tests/fuzz/$target" "${options[@]}" "$@" "$corpus" "$here/corpus/$target"
