#!/usr/bin/env bash
# Signs Windows programs, DLLs and installers in place (Authenticode, with
# osslsigncode) when a certificate is given; without one leaves them as
# they are, unsigned:
#   bash scripts/build-windows-sign.sh FILE|FOLDER...
# A folder stands for every .exe and .dll below it.
# LOOPPLAYER_SIGN_PKCS12    the certificate and its key, a PKCS#12 file
#                           (.pfx / .p12); unset or empty: no signing
# LOOPPLAYER_SIGN_PASSWORD  its password (handed to osslsigncode on its
#                           standard input, never on a command line)
# LOOPPLAYER_SIGN_TIMESTAMP the RFC 3161 time-stamping service to ask, so that
#                           the signature outlives the certificate (optional)
set -euo pipefail
pkcs12=${LOOPPLAYER_SIGN_PKCS12:-}
[ -n "$pkcs12" ] || exit 0
[ -f "$pkcs12" ] || { echo "build-windows-sign: LOOPPLAYER_SIGN_PKCS12: no file $pkcs12" >&2; exit 1; }
command -v osslsigncode >/dev/null || { echo "build-windows-sign: osslsigncode is not installed" >&2; exit 1; }
timestamp=()
[ -n "${LOOPPLAYER_SIGN_TIMESTAMP:-}" ] && timestamp=(-ts "$LOOPPLAYER_SIGN_TIMESTAMP")
files=()
for arg in "$@"; do
  if [ -d "$arg" ]; then
    mapfile -t -O "${#files[@]}" files < <(find "$arg" -type f \( -iname '*.exe' -o -iname '*.dll' \) | sort)
  else
    files+=("$arg")
  fi
done
for file in "${files[@]}"; do
  signed=$file.signing
  printf '%s' "${LOOPPLAYER_SIGN_PASSWORD:-}" |
    osslsigncode sign -pkcs12 "$pkcs12" -readpass - -h sha256 -n loopplayer "${timestamp[@]}" \
      -in "$file" -out "$signed" >/dev/null ||
    { rm -f "$signed"; echo "build-windows-sign: could not sign $file" >&2; exit 1; }
  mv "$signed" "$file"
done
