#!/usr/bin/env bash
# Takes the examples out of docs/reference.md (the blocks fenced as
# "```c example"), builds them into one C program with the helpers of
# tests/docs_examples_harness.c, and runs it against the platform simulator.
#   docs_examples_check.sh SOURCE_DIR LIBRARY_DIR SGA_SIM
set -euo pipefail
source="$1"; libdir="$2"; sim="$3"
work="$(mktemp -d /tmp/sga-docs-XXXXXX)"
sim_pid=""
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

awk '
  /^```c example$/ { inside = 1; count++; print "{ /* example " count " */"; next }
  inside && /^```$/ { inside = 0; print "++examples; }"; next }
  inside { print }
  END { if (inside) { print "unclosed example" > "/dev/stderr"; exit 1 } }
' "$source/docs/reference.md" >"$work/examples.inc"
count="$(grep -c '^```c example$' "$source/docs/reference.md")"
# Every export has its example.
for name in $(cat "$source/tests/exports.txt"); do
  grep -q "\b$name(" "$work/examples.inc" || { echo "no example calls $name"; exit 1; }
done

gcc -std=c11 -Wall -Wextra -Werror -I"$source/include" -DEXAMPLES="\"$work/examples.inc\"" \
  "$source/tests/docs_examples_harness.c" -o "$work/docs_examples" -L"$libdir" -lsga -pthread

mkdir -m 700 "$work/tmp"
export TMPDIR="$work/tmp" SGA_REGISTRY_FILE="$work/no-registry.ini" SGA_HTTP_TRACE=0
export LD_LIBRARY_PATH="$libdir"
"$sim" --quiet >"$work/sim.url" &
sim_pid=$!
for _ in $(seq 1 200); do [ -s "$work/sim.url" ] && break; sleep 0.05; done
url="$(head -n1 "$work/sim.url")"
[ -n "$url" ] || { echo "the simulator did not start"; exit 1; }
# Addresses that discovery does not name: third-party login, the second
# verification-code URL and the PostScript conversion go to the simulator too.
printf '[OpenApiURL]\nthirdPartyLoginUrl=%s/openapi/rest/authorize/appLogin\n' "$url" >"$work/tmp/KsOpenApi.ini"

"$work/docs_examples" "$url" "$source/demo/sample.pdf" "$work" | tee "$work/run.log"
grep -qx "$count examples ran" "$work/run.log" || { echo "not every example ran"; exit 1; }
echo "the $count examples of docs/reference.md ran against the simulator"
