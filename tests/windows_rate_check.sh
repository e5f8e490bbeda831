#!/usr/bin/env bash
# The rate of sga.dll under Wine beside its yardstick, a plain one-thread
# libcurl multi loop (tests/windows_plain_loop.cpp) statically linked with
# the same Schannel libcurl, in the same Wine prefix, sending the same small
# JSON posts to the same nginx on Linux (the benchmark's own configuration,
# bench/nginx.conf.in): HTTP with 1 request in flight, HTTPS (verified
# against the test root: by Windows' chain engine for the DLL, by Schannel
# for the loop) with 32. The DLL runs tests/windows_held_requests.cpp with
# its trace off, the next request issued from the application's thread once
# an answer has been delivered. Both run without Wine's heap checks, which
# would charge the program that allocates more. Rounds alternate the two
# programs; prints each one's median rate and the median of the per-round
# ratios (figures, not a threshold). Then the DLL as a program without a
# standard error (a GUI program) with the library's default trace, beside the
# same with the trace off: the trace should cost such a program nothing.
# Fails when a request fails.
#
#   tests/windows_rate_check.sh BUILD_DIR SOURCE_DIR THIRD_PARTY_PREFIX [ROUNDS]
set -euo pipefail
build="$1" top="$2" prefix="$3" rounds="${4:-3}"
work="$(mktemp -d)"
cleanup() {
  if [ -s "$work/nginx.pid" ]; then kill "$(cat "$work/nginx.pid")" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
for p in nginx libnginx-mod-http-echo; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    { echo "windows_rate_check: $p is not installed (scripts/build-windows installs it)" >&2; exit 1; }
done

# The loop with the DLL's libcurl; the DLL's program as an application is
# built: sga.h and the import library.
i686-w64-mingw32-g++-posix -std=c++17 -O2 -Wall -Wextra -Werror -DCURL_STATICLIB -I "$prefix/include" \
  "$top/tests/windows_plain_loop.cpp" "$prefix/lib/libcurl.a" "$prefix/lib/libz.a" \
  -lws2_32 -lwinmm -ladvapi32 -lcrypt32 -lbcrypt -static -o "$work/plain_loop.exe"
i686-w64-mingw32-g++-posix -std=c++17 -O2 -Wall -Wextra -Werror -I "$top/include" \
  "$top/tests/windows_held_requests.cpp" "$build/libsga.dll.a" -static -o "$work/dll_requests.exe"
cp "$build/sga.dll" "$work/"

cd "$work"
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 -subj "/CN=localhost" \
  -addext "subjectAltName=DNS:localhost" 2>/dev/null
# nginx takes no port 0: two ports are checked free just before nginx binds
# them, and others are tried when something took one meanwhile.
mkdir -p bodies
http_port="" https_port=""
for attempt in 1 2 3 4 5; do
  a=$((20000 + RANDOM % 30000)) b=$((20000 + RANDOM % 30000))
  ((a != b)) || continue
  if ss -Htln "( sport = :$a or sport = :$b )" 2>/dev/null | grep -q .; then continue; fi
  sed -e "s|@WORK@|$work|g" -e "s|@BODIES@|$work/bodies|g" -e "s|@HTTP_PORT@|$a|g" -e "s|@HTTPS_PORT@|$b|g" \
    "$top/bench/nginx.conf.in" >nginx.conf
  if nginx -p "$work" -c "$work/nginx.conf" -e "$work/nginx-error.log" 2>>nginx-start.log; then
    http_port="$a" https_port="$b"
    break
  fi
done
[ -n "$http_port" ] || { cat nginx-start.log >&2; echo "windows_rate_check: nginx did not start" >&2; exit 1; }

path=/openapi/rest/file/getSealDownUrl
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" $2"; }
run_plain() {  # url, in flight, count; prints the rate
  local out
  out="$(SGA_WINE_CHECK=0 "$top/cmake/wine-run" "$work/plain_loop.exe" --url "$1" --in-flight "$2" --count "$3" \
           --cainfo "Z:$work/cert.pem" 2>plain.err)" ||
    { echo "windows_rate_check: the plain loop failed: $out" >&2; tail -n 5 plain.err >&2; exit 1; }
  field rate "$out"
}
run_dll() {  # url, in flight, count[, stderr kept|none]; prints the rate
  local out seconds
  rm -rf tmp && mkdir tmp
  printf '[OpenApiURL]\ngetSealDownUrl=%s\n' "$1" >tmp/KsOpenApi.ini
  out="$(SGA_WINE_CHECK=0 SGA_CA_BUNDLE="Z:$work/cert.pem" "$top/cmake/wine-run" "$work/dll_requests.exe" \
           --tmp "Z:$work/tmp" --in-flight "$2" --count "$3" --deadline 120 --stderr "${4:-kept}" 2>dll.err)" ||
    { echo "windows_rate_check: the DLL's run failed: $out" >&2; tail -n 5 dll.err >&2; exit 1; }
  seconds="$(field seconds "$out")"
  awk -v n="$3" -v s="$seconds" 'BEGIN { printf "%.1f", n / s }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
compare() {  # label, url, in flight, count
  local label="$1" url="$2" width="$3" count="$4" plain dll round
  : >plain.rates; : >dll.rates; : >ratios
  for round in $(seq 1 "$rounds"); do
    plain="$(run_plain "$url" "$width" "$count")"
    dll="$(run_dll "$url" "$width" "$count")"
    echo "$plain" >>plain.rates; echo "$dll" >>dll.rates
    awk -v d="$dll" -v p="$plain" 'BEGIN { printf "%.3f\n", d / p }' >>ratios
  done
  printf '   %-22s sga.dll %7.1f requests/s, plain libcurl loop %7.1f requests/s: %.2fx [%s-%s] (medians of %d rounds of %d requests)\n' \
    "$label" "$(median <dll.rates)" "$(median <plain.rates)" "$(median <ratios)" \
    "$(sort -g ratios | head -n1)" "$(sort -g ratios | tail -n1)" "$rounds" "$count"
}
compare "HTTP, 1 in flight:" "http://localhost:$http_port$path" 1 2000
compare "HTTPS, 32 in flight:" "https://localhost:$https_port$path" 32 2000

# A program without a standard error, default trace, against the trace off.
: >off.rates; : >gui.rates; : >ratios
for round in $(seq 1 "$rounds"); do
  off="$(run_dll "http://localhost:$http_port$path" 1 2000)"
  gui="$(run_dll "http://localhost:$http_port$path" 1 2000 none)"
  echo "$off" >>off.rates; echo "$gui" >>gui.rates
  awk -v g="$gui" -v o="$off" 'BEGIN { printf "%.3f\n", g / o }' >>ratios
done
printf '   %-22s default trace %7.1f requests/s, trace off %7.1f requests/s: %.2fx [%s-%s] (HTTP, 1 in flight, medians of %d rounds of 2000 requests)\n' \
  "no standard error:" "$(median <gui.rates)" "$(median <off.rates)" "$(median <ratios)" \
  "$(sort -g ratios | head -n1)" "$(sort -g ratios | tail -n1)" "$rounds"
