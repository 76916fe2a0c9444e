#!/usr/bin/env bash
# Runs a program of the Windows build under wine: the emulator through which
# CTest runs the Windows tests.
#   run.sh PREFIX DLL_DIRS PROGRAM [ARGUMENT...]
# PREFIX: the wine prefix, made on first use; DLL_DIRS: the folders of the
# DLLs the program loads, separated by ':', put on wine's search path.
# Wine needs an X display for its windows: DISPLAY must name one. The
# program gets the file rights of an ordinary account, also from root.
set -euo pipefail
prefix=$1
dll_dirs=$2
shift 2
[ -n "${DISPLAY:-}" ] || { echo "run.sh: wine needs an X display; DISPLAY is not set" >&2; exit 2; }

export WINEPREFIX=$prefix
# wine's own messages only when asked for; no installer of Mono or Gecko.
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
winepath=
IFS=: read -r -a dirs <<<"$dll_dirs"
for d in "${dirs[@]}"; do
  winepath+="Z:${d//\//\\};"
done
export WINEPATH=$winepath
# Wine keeps the host's QT_ variables from a program (they are for the
# host's Qt) and passes WINEQT_ ones under their QT_ names. Qt's messages
# go to standard error, as on Linux, not to the Windows debugger.
export QT_FORCE_STDERR_LOGGING=${QT_FORCE_STDERR_LOGGING:-1}
for name in $(compgen -e | grep '^QT_' || true); do
  export "WINE$name=${!name}"
done

# As on Windows, the program runs with an ordinary account's rights to
# files: as root, without root's power to pass over permissions. The wine
# server too, which opens the files for the programs.
account=()
if [ "$(id -u)" = 0 ]; then
  account=(setpriv --bounding-set=-dac_override,-dac_read_search,-fowner --)
fi

# The wine server and the helper processes it starts (services, the
# desktop) outlive the program: they are started here with no output of
# the caller's, which would otherwise stay open after the program ends and
# keep a caller waiting for its end (ctest does).
mkdir -p "$prefix"
if "${account[@]}" wineserver -p10 </dev/null >/dev/null 2>&1; then
  (
    # One caller makes the prefix; the others started meanwhile wait for it.
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      "${account[@]}" wine wineboot --init </dev/null >/dev/null 2>&1 9>&-
    else
      "${account[@]}" wine cmd /c exit </dev/null >/dev/null 2>&1 9>&-
    fi
  ) 9>"$prefix.lock"
else
  # Another caller started the server and may be making the prefix.
  for _ in $(seq 600); do
    [ -f "$prefix/system.reg" ] && (flock 9) 9>"$prefix.lock" && break
    sleep 0.2
  done
fi
exec "${account[@]}" wine "$@"
