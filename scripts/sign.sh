#!/usr/bin/env bash
# Signs DLLs with Authenticode in place, when the builder has a code-signing certificate:
#   sign.sh DLL...
#   KX_SIGN_PKCS12         the certificate with its private key (and any intermediate
#                          certificates), a PKCS#12 file (.p12, .pfx)
#   KX_SIGN_PASSWORD       its password; osslsigncode reads it from a pipe, so it never appears
#                          on a command line that other accounts can list
#   KX_SIGN_TIMESTAMP_URL  optional: an RFC 3161 time-stamping server, whose countersignature
#                          keeps the signature valid after the certificate expires
#   KX_SIGN_TIME           optional: the signing time written into the signature, in Unix
#                          seconds (e.g. the commit's, as SOURCE_DATE_EPOCH); without it, now
# Without KX_SIGN_PKCS12 the DLLs stay as they are, and it says so. A signature depends on the
# signing time and on the time-stamping server's answer: two signed builds of one commit are
# identical only with the same KX_SIGN_TIME and no KX_SIGN_TIMESTAMP_URL.
# Only options that osslsigncode 2.5 (Debian 12) already has are used.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: sign.sh DLL..." >&2; exit 2; }
if [ -z "${KX_SIGN_PKCS12:-}" ]; then
  echo "sign: no certificate (KX_SIGN_PKCS12 and KX_SIGN_PASSWORD unset): these DLLs are unsigned:"
  printf '  %s\n' "$@"
  exit 0
fi
[ -f "$KX_SIGN_PKCS12" ] || { echo "sign: KX_SIGN_PKCS12 names no file: $KX_SIGN_PKCS12" >&2; exit 1; }
[ -n "${KX_SIGN_PASSWORD+set}" ] || { echo "sign: KX_SIGN_PKCS12 is set, KX_SIGN_PASSWORD is not" >&2; exit 1; }
command -v osslsigncode >/dev/null || { echo "sign: osslsigncode is not installed (scripts/setup.sh)" >&2; exit 1; }
options=(-pkcs12 "$KX_SIGN_PKCS12" -h sha256 -n "KX native libraries")
if [ -n "${KX_SIGN_TIME:-}" ]; then
  [[ $KX_SIGN_TIME =~ ^[0-9]+$ ]] || { echo "sign: KX_SIGN_TIME is not Unix seconds: $KX_SIGN_TIME" >&2; exit 1; }
  options+=(-time "$KX_SIGN_TIME")
fi
[ -z "${KX_SIGN_TIMESTAMP_URL:-}" ] || options+=(-ts "$KX_SIGN_TIMESTAMP_URL")
for dll in "$@"; do
  signed="$dll.signing"
  rm -f "$signed"
  # The DLL is replaced only by a complete signed copy: a failure leaves it unsigned and stops
  # the build, never half signed.
  if ! osslsigncode sign "${options[@]}" -readpass <(printf '%s' "$KX_SIGN_PASSWORD") -in "$dll" -out "$signed" \
       >"$signed.log" 2>&1; then
    cat "$signed.log" >&2
    rm -f "$signed" "$signed.log"
    echo "sign: FAILED to sign $dll" >&2
    exit 1
  fi
  rm -f "$signed.log"
  mv -f "$signed" "$dll"
  echo "sign: signed $dll (Authenticode, SHA-256${KX_SIGN_TIMESTAMP_URL:+, time-stamped by $KX_SIGN_TIMESTAMP_URL})"
done
