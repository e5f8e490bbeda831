#!/usr/bin/env bash
# Takes the examples out of docs/reference.md (the blocks fenced as
# "```c example"), builds them into one C program with the helpers of
# tests/docs_examples_harness.c, and runs it against the platform simulator.
#   docs_examples_check.sh SOURCE_DIR LIBRARY_DIR SGA_SIM
set -euo pipefail
source="$1"; libdir="$2"; sim="$3"
work="$(mktemp -d /tmp/sga-docs-XXXXXX)"
. "$source/tests/support/sim_helpers.sh"
cleanup() { stop_sim; rm -rf "$work"; }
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

# Every export's declaration stands in the reference as sga.h declares it.
python3 - "$source" <<'PY'
import re, sys
source = sys.argv[1]
header = open(source + "/include/sga.h").read()
reference = open(source + "/docs/reference.md").read()
missing = []
for match in re.finditer(r"^SGA_API\s+(.*?);", header, re.S | re.M):
    declaration = " ".join(match.group(1).split()).replace("SGA_CALL ", "") + ";"
    if "```c\n" + declaration + "\n```" not in reference:
        missing.append(declaration)
if missing:
    sys.exit("docs/reference.md lacks or misstates:\n  " + "\n  ".join(missing))
PY

gcc -std=c11 -Wall -Wextra -Werror -I"$source/include" -DEXAMPLES="\"$work/examples.inc\"" \
  "$source/tests/docs_examples_harness.c" -o "$work/docs_examples" -L"$libdir" -lsga -pthread

private_library_env "$work"
export LD_LIBRARY_PATH="$libdir"
start_sim "$sim" "$work"
url="$sim_url"

"$work/docs_examples" "$url" "$source/demo/sample.pdf" "$work" | tee "$work/run.log"
grep -qx "$count examples ran" "$work/run.log" || { echo "not every example ran"; exit 1; }
echo "the $count examples of docs/reference.md ran against the simulator"
