#!/usr/bin/env bash
# Signing as build.sh does it (scripts/sign.sh), on this build's DLLs, with a throwaway root and
# code-signing certificate made here: osslsigncode accepts the signatures against that root, a
# fixed signing time gives the same bytes twice, a wrong password or no certificate leaves the
# DLLs as they were, the jar made afterwards lists the signed bytes, and the jar's load check
# names the signer of each of its DLLs, and an unsigned DLL as unsigned.
#   signing.sh WORK BIN VERSION CLASSES SOURCES NOTICES JDK_BIN
set -euo pipefail
work=$1 bin=$2 version=$3 classes=$4 sources=$5 notices=$6 jdk_bin=$7
here=$(cd "$(dirname "$0")" && pwd)
sign=$here/../../scripts/sign.sh
rm -rf "$work"
mkdir -p "$work/keys" "$work/native" "$work/unsigned" "$work/again" "$work/javadoc"
failed=0
fail() { echo "FAILED: $*"; failed=1; }
ok() { echo "ok: $*"; }

# The keys: a root, the signer it issues (code signing), and an unrelated certificate that the
# signature carries too, so that only the signer's own entry names the signer.
(
  cd "$work/keys"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -days 2 -subj "/O=KX Tests/CN=KX Test Root" \
    -addext "basicConstraints=critical,CA:true" -addext "keyUsage=critical,keyCertSign"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 2 \
    -subj "/O=KX Tests/CN=KX Unrelated Certificate"
  openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/O=KX Tests/CN=KX Test Signer"
  printf 'extendedKeyUsage=codeSigning\nkeyUsage=critical,digitalSignature\n' >signer.ext
  openssl x509 -req -in signer.csr -CA root.pem -CAkey root.key -CAcreateserial -days 2 -out signer.pem -extfile signer.ext
  cat root.pem other.pem >chain.pem
  openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile chain.pem -out signer.p12 -passout 'pass:a pass phrase, $1'
) >"$work/keys/openssl.log" 2>&1 || { cat "$work/keys/openssl.log"; exit 1; }
for dll in KXWindows.dll KXMedia.dll; do cp "$bin/$dll" "$work/native/"; done
cp "$bin/KXWindows.dll" "$work/unsigned/"
cp "$bin/KXWindows.dll" "$work/again/"

# No certificate: the build says so and the DLLs stay as they are.
output=$(env -u KX_SIGN_PKCS12 bash "$sign" "$work/unsigned/KXWindows.dll")
if [[ $output == *"these DLLs are unsigned"*"$work/unsigned/KXWindows.dll"* ]] && cmp -s "$bin/KXWindows.dll" "$work/unsigned/KXWindows.dll"; then
  ok "without a certificate the DLLs stay unsigned, and it says so"
else
  fail "without a certificate: $output"
fi

export KX_SIGN_PKCS12=$work/keys/signer.p12 KX_SIGN_TIME
KX_SIGN_TIME=$(date +%s)
# A wrong password: the build stops, and the DLL is left whole and unsigned.
if output=$(KX_SIGN_PASSWORD=wrong bash "$sign" "$work/again/KXWindows.dll" 2>&1); then
  fail "a wrong password signed: $output"
elif cmp -s "$bin/KXWindows.dll" "$work/again/KXWindows.dll" && [[ $output == *"FAILED to sign"* ]]; then
  ok "a wrong password stops with the DLL untouched"
else
  fail "a wrong password: $output"
fi

export KX_SIGN_PASSWORD='a pass phrase, $1'
bash "$sign" "$work/native/KXWindows.dll" "$work/native/KXMedia.dll"
bash "$sign" "$work/again/KXWindows.dll" >/dev/null
for dll in KXWindows.dll KXMedia.dll; do
  if osslsigncode verify -CAfile "$work/keys/root.pem" -in "$work/native/$dll" >"$work/verify-$dll.log" 2>&1; then
    ok "osslsigncode verify accepts the signed $dll"
  else
    fail "osslsigncode verify refuses the signed $dll:"; cat "$work/verify-$dll.log"
  fi
done
if cmp -s "$work/native/KXWindows.dll" "$work/again/KXWindows.dll"; then
  ok "one signing time, no time-stamping server: the same signed bytes twice"
else
  fail "two signatures with KX_SIGN_TIME=$KX_SIGN_TIME differ"
fi

# The artifact made from the signed DLLs lists the signed bytes.
python3 "$here/../../scripts/artifact.py" --version "$version" --classes "$classes" --sources "$sources" \
  --javadoc "$work/javadoc" --license "$here/../../LICENSE" --notice "$here/../../NOTICE" --notices "$notices" \
  --components "$(dirname "$notices")/runtime-components.json" --native "windows-x86_64=$work/native" --repository "$work/maven"
jar=$work/maven/kx/util/kx-native-api/$version/kx-native-api-$version.jar
listed=$(unzip -p "$jar" META-INF/native/natives.list)
for dll in KXWindows.dll KXMedia.dll; do
  expected="windows-x86_64/$dll $(sha256sum "$work/native/$dll" | cut -d' ' -f1) 0x8664 $(stat -c %s "$work/native/$dll")"
  if grep -qxF "$expected" <<<"$listed" && unzip -p "$jar" "META-INF/native/windows-x86_64/$dll" | cmp -s - "$work/native/$dll"; then
    ok "the jar carries the signed $dll and its list has its hash"
  else
    fail "natives.list has no \"$expected\":"; echo "$listed"
  fi
done

# The check, run from the jar with no folder, reads the jar's own DLLs (this JVM is x64).
status=0
report=$("$jdk_bin/java" -jar "$jar" check) || status=$?
signer="Authenticode signature: signed by CN=KX Test Signer, O=KX Tests (read, not verified"
if [ $status -eq 3 ] && [ "$(grep -cF "$signer" <<<"$report")" -eq 2 ] \
   && [[ $report == *"the copy in this jar, META-INF/native/windows-x86_64/KXMedia.dll:"* ]]; then
  ok "the jar's check names the signer of both of its DLLs"
else
  fail "the jar's check (exit $status) does not name the signer twice:"; echo "$report"
fi
status=0
report=$("$jdk_bin/java" -jar "$jar" check "$work/unsigned") || status=$?
if [ $status -eq 3 ] && [[ $report == *"Authenticode signature: none (unsigned)"* ]] && [[ $report != *"signed by"* ]]; then
  ok "an unsigned DLL is reported as unsigned"
else
  fail "the check of an unsigned DLL (exit $status):"; echo "$report"
fi
exit $failed
