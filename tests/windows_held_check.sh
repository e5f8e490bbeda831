#!/usr/bin/env bash
# Many requests at once through sga.dll under Wine: COUNT requests (3,000
# unless told), each answer held 1 s by nginx on Linux (the test servers
# that run under Wine serve about a hundred connections; nginx serves
# every one), issued by tests/windows_held_requests.cpp without waiting.
# The library runs with its own Windows budget (no test cap). Prints the
# figures; fails when a request failed, was lost or answered twice, when
# the process held more than 64 threads, when Wine reported a fault, or
# when the run did not end within its bound.
#
#   tests/windows_held_check.sh BUILD_DIR SOURCE_DIR [COUNT]
set -euo pipefail
build="$1" top="$2" count="${3:-3000}"
max_threads=64
work="$(mktemp -d)"
cleanup() {
  if [ -s "$work/nginx.pid" ]; then kill "$(cat "$work/nginx.pid")" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

for p in nginx libnginx-mod-http-echo; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    { echo "windows_held_check: $p is not installed (scripts/build-windows installs it)" >&2; exit 1; }
done

# The client, built as an application is: sga.h and the import library.
i686-w64-mingw32-g++-posix -std=c++17 -O1 -Wall -Wextra -Werror -I "$top/include" \
  "$top/tests/windows_held_requests.cpp" "$build/libsga.dll.a" -static -o "$work/held.exe"
cp "$build/sga.dll" "$work/"

# nginx takes no port 0: a port is checked free just before nginx binds it,
# and another is tried when something took it meanwhile.
mkdir -p "$work/bodies" "$work/tmp"
port=""
for attempt in 1 2 3 4 5; do
  candidate=$((20000 + RANDOM % 30000))
  if ss -Htln "sport = :$candidate" 2>/dev/null | grep -q .; then continue; fi
  cat >"$work/nginx.conf" <<EOF
load_module /usr/lib/nginx/modules/ngx_http_echo_module.so;
daemon on;
$( [ "$(id -u)" = 0 ] && echo "user root;" )
worker_processes 2;
worker_rlimit_nofile 19000;
pid $work/nginx.pid;
error_log $work/nginx-error.log error;
events { worker_connections 18000; }
http {
    access_log $work/access.log;
    client_body_temp_path $work/bodies;
    proxy_temp_path $work/proxy;
    fastcgi_temp_path $work/fastcgi;
    uwsgi_temp_path $work/uwsgi;
    scgi_temp_path $work/scgi;
    default_type application/json;
    keepalive_timeout 120s;
    server {
        listen 127.0.0.1:$candidate backlog=4096;
        # The answer held for one second.
        location /held/ {
            echo_read_request_body;
            echo_sleep 1;
            echo '{"errCode":0,"msg":"held","url":"http://127.0.0.1/seal.png"}';
        }
    }
}
EOF
  if nginx -p "$work" -c "$work/nginx.conf" -e "$work/nginx-error.log" 2>>"$work/nginx-start.log"; then
    port="$candidate"
    break
  fi
done
[ -n "$port" ] || { cat "$work/nginx-start.log" >&2; echo "windows_held_check: nginx did not start" >&2; exit 1; }
printf '[OpenApiURL]\ngetSealDownUrl=http://127.0.0.1:%s/held/openapi/rest/file/getSealDownUrl\n' "$port" \
  >"$work/tmp/KsOpenApi.ini"

# Every socket is a descriptor of the process and of the Wine server. A
# server already running keeps the limit it started with; below what the
# run needs, Wine can start no thread, and the run would only time out.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
needed=$((count + 1024))
(($(ulimit -n) >= needed)) ||
  { echo "windows_held_check: $count sockets need an open-files limit of $needed (ulimit -Hn is $(ulimit -Hn))" >&2; exit 1; }
prefix="${WINEPREFIX:-$top/build/windows/wine}"
for pid in $(pgrep -x 'wineserver(32|64)?' || true); do
  # A server that has just ended has no environment left to read.
  { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$prefix" || continue
  limit="$(awk '/^Max open files/ { print $4 }' "/proc/$pid/limits" 2>/dev/null || true)"
  if [ -n "$limit" ] && [ "$limit" != unlimited ] && ((limit < needed)); then
    echo "windows_held_check: the running Wine server of $prefix has an open-files limit of $limit;" \
      "end it (wineserver -k) or start it after ulimit -n $needed" >&2
    exit 1
  fi
done
status=0
timeout 180 "$top/cmake/wine-run" "$work/held.exe" --tmp "Z:$work/tmp" --count "$count" --deadline 120 \
  --max-threads "$max_threads" >"$work/held.out" 2>"$work/held.err" || status=$?
figures="$(grep '^requests=' "$work/held.out" || true)"
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" $figures"; }
served="$(grep -c ' /held/' "$work/access.log" 2>/dev/null || true)"
if [ -n "$figures" ]; then
  printf '   %s requests held 1 s, all issued at once: %s failures, %s lost, %s repeated, %s s, peak %s threads (%s before the first call), %s answered by the server\n' \
    "$(field requests)" "$(field failures)" "$(field lost)" "$(field repeated)" "$(field seconds)" "$(field threads)" \
    "$(field base_threads)" "${served:-0}"
  if [ -n "$(field first_error)" ]; then echo "   first error code: $(field first_error)"; fi
fi
case "$status" in
  0) ;;
  124) echo "windows_held_check: the run did not end within 180 s" >&2 ;;
  70) echo "windows_held_check: Wine reported a fault" >&2 ;;
  *) echo "windows_held_check: failures, lost requests or more than $max_threads threads (status $status)" >&2 ;;
esac
if ((status != 0)); then
  grep -Ea -m 10 'wine-run|refused|err:|fault' "$work/held.err" >&2 || true
  exit 1
fi
