#!/usr/bin/env bash
# Servers over HTTPS under Wine, as the Windows library verifies them: the
# simulator serves certificates made here for DNS:localhost, and sga.exe
# downloads /sim/status from it.
#   untrusted root      -> error 60, and the simulator saw no request
#   root in SGA_CA_BUNDLE -> 0
#   root in SGA_CA_BUNDLE, certificate for another name -> 60, no request
#   root in SGA_CA_BUNDLE, expired certificate          -> 60, no request
#   another root, not yet in the prefix's root store     -> 60, no request
#   that root added to the current user's "ROOT" store   -> 0
#   that root removed from the store again               -> 60, no request
# The root store is the Wine prefix's, shared by every test: the root goes
# in through tests/windows_root_store.c (CertAddEncodedCertificateToStore)
# and out again when the script ends, whatever the outcome; a root of the
# same name left by an interrupted run is removed first.
#
#   tests/windows_tls_check.sh BUILD_DIR SOURCE_DIR SIM
set -euo pipefail
build="$1" top="$2" sim="$3"
exe="$build/tools/cli/sga.exe"
work="$(mktemp -d)"
sim_pid=""
store_root=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  if [ -n "$store_root" ]; then
    "$top/cmake/wine-run" "$work/root_store.exe" remove "$store_root" >/dev/null 2>&1 ||
      echo "windows_tls_check: the test root may still be in the prefix's root store" >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# A root, and leaves it signed: for localhost, for another name, and one
# whose validity ended in 2020.
cd "$work"
openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -days 2 -subj "/CN=sga test root" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
leaf() {  # name, DNS name, extra options of openssl ca or x509
  local name="$1" dns="$2"
  openssl req -newkey rsa:2048 -nodes -keyout "$name.key" -out "$name.csr" -subj "/CN=$dns" 2>/dev/null
  printf 'subjectAltName=DNS:%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$dns" >"$name.ext"
}
leaf good localhost
# The root for the store cases: a name of its own, so that removing it by
# name touches nothing else.
openssl req -x509 -newkey rsa:2048 -nodes -keyout store-root.key -out store-root.pem -days 2 \
  -subj "/CN=sga prefix root store test root" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
leaf store localhost
openssl x509 -req -in store.csr -CA store-root.pem -CAkey store-root.key -CAcreateserial -days 2 -extfile store.ext \
  -out store.pem 2>/dev/null
openssl x509 -req -in good.csr -CA root.pem -CAkey root.key -CAcreateserial -days 2 -extfile good.ext -out good.pem 2>/dev/null
leaf other other.example
openssl x509 -req -in other.csr -CA root.pem -CAkey root.key -CAcreateserial -days 2 -extfile other.ext -out other.pem 2>/dev/null
leaf expired localhost
mkdir -p ca/new && : >ca/index.txt && echo 01 >ca/serial
cat >ca.cnf <<CNF
[ca]
default_ca = test
[test]
dir = $work/ca
database = \$dir/index.txt
new_certs_dir = \$dir/new
serial = \$dir/serial
default_md = sha256
policy = any
copy_extensions = none
[any]
commonName = supplied
CNF
openssl ca -batch -config ca.cnf -cert root.pem -keyfile root.key -in expired.csr -out expired.pem \
  -startdate 20200101000000Z -enddate 20200102000000Z -extfile expired.ext -notext >/dev/null 2>&1

# One download with the server's certificate NAME; prints the error code.
fails=0
check() {  # label, certificate name, bundle (or ""), expected code
  local label="$1" cert="$2" bundle="$3" expected="$4"
  "$sim" --tls "$cert.pem" "$cert.key" >sim.url 2>sim.log &
  sim_pid=$!
  local url="" deadline=$((SECONDS + 15))
  while [ -z "$url" ] && ((SECONDS < deadline)); do
    url="$(head -n1 sim.url 2>/dev/null || true)"
    case "$url" in https://*) ;; *) url=""; sleep 0.05 ;; esac
  done
  [ -n "$url" ] || { echo "   $label: the simulator did not start"; cat sim.log; exit 1; }
  url="${url/127.0.0.1/localhost}"
  rm -rf tmp out.json && mkdir -m 700 tmp
  local code
  code="$(SGA_CA_BUNDLE="${bundle:+Z:$work/$bundle}" "$top/cmake/wine-run" "$exe" --json --tmpdir "Z:$work/tmp" \
            download "$url/sim/status" "Z:$work/out.json" 2>wine.err |
          sed -n 's/.*"errorCode":\([0-9-]*\).*/\1/p' | head -n1)" || true
  kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; sim_pid=""
  local requests
  requests="$(grep -c ' /sim/status ' sim.log || true)"
  local verdict="ok"
  if [ "$code" != "$expected" ]; then verdict="FAILED (error code ${code:-none})"; fi
  if [ "$expected" != 0 ] && [ "$requests" != 0 ]; then verdict="FAILED (the server saw $requests request(s))"; fi
  if [ "$expected" = 0 ] && [ "$requests" != 1 ]; then verdict="FAILED (the server saw $requests request(s))"; fi
  printf '   %-44s error %-4s requests %s  %s\n' "$label" "${code:-none}" "$requests" "$verdict"
  if [ "$verdict" != ok ]; then fails=$((fails + 1)); tail -n 20 wine.err; fi
}
check "untrusted root" good "" 60
check "root in SGA_CA_BUNDLE" good root.pem 0
check "root in SGA_CA_BUNDLE, other name" other root.pem 60
check "root in SGA_CA_BUNDLE, expired" expired root.pem 60

# The store cases. The tool is built as an application's installer would
# be: plain C against crypt32.
i686-w64-mingw32-gcc-posix -std=c99 -Wall -Wextra -Werror -pedantic "$top/tests/windows_root_store.c" -lcrypt32 \
  -o "$work/root_store.exe"
root_store() {  # action; prints nothing, returns the tool's status
  "$top/cmake/wine-run" "$work/root_store.exe" "$1" "Z:$work/store-root.pem" >"$work/store.out" 2>&1
}
store_root="Z:$work/store-root.pem"
root_store remove || { echo "   the root store cannot be cleaned"; cat "$work/store.out"; exit 1; }
check "root not in the prefix's root store" store "" 60
# Added twice: the second is a no-op, as for an installer run again.
root_store add && root_store add || { echo "   the root cannot be added"; cat "$work/store.out"; exit 1; }
root_store has || { echo "   the added root is not in the store"; cat "$work/store.out"; exit 1; }
check "root in the user's ROOT store" store "" 0
root_store remove && root_store remove || { echo "   the root cannot be removed"; cat "$work/store.out"; exit 1; }
if root_store has; then echo "   the removed root is still in the store"; fails=$((fails + 1)); fi
store_root=""
check "root removed from the store again" store "" 60
((fails == 0)) || { echo "windows_tls_check: $fails case(s) failed" >&2; exit 1; }
