#!/usr/bin/env bash
# The rate of sequential requests through sga.dll under Wine, over HTTPS
# (verified by Windows' chain engine, root from SGA_CA_BUNDLE) against plain
# HTTP: sga.exe runs one script of N downloads of the simulator's status,
# one after the other, on kept connections. Prints one row per scheme.
#
#   tests/windows_rate_check.sh BUILD_DIR SOURCE_DIR SIM [N]
set -euo pipefail
build="$1" top="$2" sim="$3" count="${4:-200}"
exe="$build/tools/cli/sga.exe"
work="$(mktemp -d)"
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
openssl req -x509 -newkey rsa:2048 -nodes -keyout server.key -out server.pem -days 2 -subj "/CN=localhost" \
  -addext "subjectAltName=DNS:localhost" 2>/dev/null

rate() {  # label, simulator options...
  local label="$1"; shift
  "$sim" --quiet "$@" >sim.url 2>sim.log &
  sim_pid=$!
  local url="" deadline=$((SECONDS + 15))
  while [ -z "$url" ] && ((SECONDS < deadline)); do
    url="$(head -n1 sim.url 2>/dev/null || true)"
    case "$url" in http*://*) ;; *) url=""; sleep 0.05 ;; esac
  done
  [ -n "$url" ] || { echo "   $label: the simulator did not start"; cat sim.log; exit 1; }
  url="${url/127.0.0.1/localhost}"
  : >script.sga
  for i in $(seq 1 "$count"); do echo "download $url/sim/status Z:$work/out.json" >>script.sga; done
  rm -rf tmp && mkdir -m 700 tmp
  local start end
  start=$(date +%s%N)
  SGA_CA_BUNDLE="Z:$work/server.pem" "$top/cmake/wine-run" "$exe" --tmpdir "Z:$work/tmp" run "Z:$work/script.sga" \
    >run.log 2>&1 || { echo "   $label: the run failed"; tail -n 20 run.log; exit 1; }
  end=$(date +%s%N)
  kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; sim_pid=""
  local ms=$(((end - start) / 1000000))
  printf '   %-6s %d sequential requests in %6d ms: %6.1f requests/s (process start included)\n' \
    "$label" "$count" "$ms" "$(awk -v n="$count" -v ms="$ms" 'BEGIN { print n * 1000 / ms }')"
}
rate HTTP
rate HTTPS --tls server.pem server.key
