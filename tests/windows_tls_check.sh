#!/usr/bin/env bash
# Servers over HTTPS under Wine, as the Windows library verifies them: the
# simulator serves certificates made here for DNS:localhost, and sga.exe
# downloads /sim/status from it.
#   untrusted root      -> error 60, and the simulator saw no request
#   root in SGA_CA_BUNDLE -> 0
#   root in SGA_CA_BUNDLE, certificate for another name -> 60, no request
#   root in SGA_CA_BUNDLE, expired certificate          -> 60, no request
#
#   tests/windows_tls_check.sh BUILD_DIR SOURCE_DIR SIM
set -euo pipefail
build="$1" top="$2" sim="$3"
exe="$build/tools/cli/sga.exe"
work="$(mktemp -d)"
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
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
((fails == 0)) || { echo "windows_tls_check: $fails case(s) failed" >&2; exit 1; }
