#!/usr/bin/env bash
# Takes the examples out of docs/reference.md (the blocks fenced as
# "```c example"), builds them into one C program with the helpers of
# tests/docs_examples_harness.c, and runs it against the platform simulator.
# Before that it checks the reference's declarations against sga.h, its table
# of error codes against the messages the library delivers (as
# FAILURE_MESSAGES_PRINT prints them from the library's own table), and that
# its sections on waits, SGA_Init and threads are there.
#   docs_examples_check.sh SOURCE_DIR LIBRARY_DIR SGA_SIM FAILURE_MESSAGES_PRINT
set -euo pipefail
source="$1"; libdir="$2"; sim="$3"; messages="$4"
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
for name in $(awk '!/^#/ && NF { print $1 }' "$source/include/sga_exports.txt"); do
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

# The table of error codes: a row for each code the suite meets, each with
# the message the library delivers for it and something to do about it.
python3 - "$source/docs/reference.md" "$messages" <<'PY'
import re, subprocess, sys
reference, printer = sys.argv[1], sys.argv[2]
text = open(reference, encoding="utf-8").read()
problems = []
def section(title):
    match = re.search(r"^## " + re.escape(title) + r"\n(.*?)(?=^## |\Z)", text, re.S | re.M)
    if not match:
        problems.append("no section '## " + title + "'")
        return ""
    return match.group(1)
table = section("Error codes a callback can receive")
rows = {}        # code text -> (messages, what to do)
any_other = None
for line in table.splitlines():
    cells = [c.strip() for c in line.strip().strip("|").split("|")]
    if len(cells) != 4 or not line.startswith("| ") or cells[0] in ("code", "---"):
        continue
    quoted = re.findall(r'"((?:[^"\\]|\\.)*)"', cells[1])
    if not cells[3] or cells[3] == "-":
        problems.append("row " + cells[0] + ": nothing to do is said")
    if cells[0] == "any other n":
        any_other = quoted
    elif cells[0] != "0":
        codes = [c.strip() for c in cells[0].split(",")]
        if len(codes) == len(quoted):
            for code, message in zip(codes, quoted):
                rows[code] = [message]
        elif len(codes) == 1 and len(quoted) == 2:  # a download's and an upload's message
            rows[codes[0]] = quoted
        else:
            problems.append("row " + cells[0] + ": the codes and messages do not pair")
required = "1 6 7 22 23 28 35 42 43 47 52 56 60 63 77 102 103 104".split()
for code in required:
    if code not in rows:
        problems.append("no row for code " + code)
asked = []
for code, messages in rows.items():
    asked.append(code)
    if len(messages) == 2:
        asked.append(code + "u")
# "any other n": a code with no row of its own.
asked.append("99")
printed = dict(line.split("\t", 1) for line in
               subprocess.run([printer] + asked, check=True, capture_output=True, text=True).stdout.splitlines())
for code, messages in rows.items():
    if printed[code] != messages[0]:
        problems.append("code %s: the table says \"%s\", the library \"%s\"" % (code, messages[0], printed[code]))
    if len(messages) == 2 and printed[code + "u"] != messages[1]:
        problems.append("code %s (upload): the table says \"%s\", the library \"%s\"" % (code, messages[1], printed[code + "u"]))
if any_other is None or [m.replace(":n", ":99") for m in any_other] != [printed["99"]]:
    problems.append("the row 'any other n' does not give the library's \"%s\"" % printed.get("99"))
# The sections a C developer needs besides the exports.
section("Longest waits")
section("What needs `SGA_Init` first")
threads = section("Threads")
for heading in ("### Calling from several threads", "### The callback thread and re-entrance",
                "### Before exit or unload"):
    if heading not in threads:
        problems.append("the section Threads lacks " + heading)
for system in ("**Linux:**", "**Windows:**"):
    if system not in threads:
        problems.append("the section Threads says nothing for " + system)
if problems:
    sys.exit("docs/reference.md:\n  " + "\n  ".join(problems))
print("the table of %d error codes gives the library's messages" % len(rows))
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
