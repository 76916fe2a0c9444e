#!/usr/bin/env bash
# Signing a Windows program with scripts/build-windows-sign.sh: none
# without a certificate; with one (made here, self-signed) and its password
# from the environment, a signature that verifies against it; a wrong
# password fails and leaves the file as it was.
#   signing_test.sh SIGN_SCRIPT PROGRAM
set -euo pipefail
sign=$1
program=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/a.exe"
cp "$program" "$work/original.exe"

env -u LOOPPLAYER_SIGN_PKCS12 bash "$sign" "$work/a.exe" || fail "without a certificate: exit status $?"
cmp -s "$work/a.exe" "$work/original.exe" || fail "changed without a certificate"

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=loopplayer signing test" \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
openssl pkcs12 -export -in "$work/cert.pem" -inkey "$work/key.pem" -out "$work/cert.p12" -passout pass:'s3cret word'
export LOOPPLAYER_SIGN_PKCS12=$work/cert.p12

LOOPPLAYER_SIGN_PASSWORD=wrong bash "$sign" "$work/a.exe" 2>/dev/null && fail "signed with a wrong password"
cmp -s "$work/a.exe" "$work/original.exe" || fail "a failed signing changed the file"
[ -z "$(find "$work" -name '*.signing')" ] || fail "a failed signing left a file behind"

LOOPPLAYER_SIGN_PASSWORD='s3cret word' bash "$sign" "$work" || fail "could not sign"
osslsigncode verify -CAfile "$work/cert.pem" -in "$work/a.exe" >"$work/verify.log" 2>&1 ||
  fail "the signature does not verify: $(tail -n 3 "$work/verify.log")"
osslsigncode verify -CAfile "$work/cert.pem" -in "$work/original.exe" >/dev/null 2>&1 ||
  fail "a folder's programs were not all signed"
echo "PASS: unsigned without a certificate, signed with one, a wrong password refused"
