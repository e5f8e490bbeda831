#!/usr/bin/env bash
# Checks docs/reference.md against the library and runs its examples:
# - every export of include/sga_exports.txt has its section, declared as
#   sga.h declares it, with the events the list gives (by number and by
#   sga.h's name), and an example that calls it;
# - the table of the platform's errCode values has a row for every code the
#   simulator answers (tools/sim/sim_platform.h);
# - the table of error codes gives the messages the library delivers (as
#   FAILURE_MESSAGES_PRINT prints them from the library's own table), and the
#   sections on waits, SGA_Init and threads are there;
# - every block fenced as "```c example" is a whole program: each is taken
#   out of the page as it stands, compiled with cc against include/sga.h and
#   examples/sga_example.h alone (strict C11, every warning an error), and run
#   against the platform simulator, whose URL is its one argument.
#   docs_examples_check.sh SOURCE_DIR LIBRARY_DIR SGA_SIM FAILURE_MESSAGES_PRINT
set -euo pipefail
source="$1"; libdir="$2"; sim="$3"; messages="$4"
work="$(mktemp -d /tmp/sga-docs-XXXXXX)"
. "$source/tests/support/sim_helpers.sh"
cleanup() { stop_sim; rm -rf "$work"; }
trap cleanup EXIT

# The page against the header, the list of exports and the simulator; the
# examples, each into a file of its own.
mkdir "$work/examples"
python3 - "$source" "$work/examples" <<'PY'
import re, sys
source, out = sys.argv[1], sys.argv[2]
header = open(source + "/include/sga.h").read()
reference = open(source + "/docs/reference.md", encoding="utf-8").read()
problems = []

# Exports in sga_exports.txt: name -> listed events ("-", "1", "17,custom", "23,41").
listed = {}
for line in open(source + "/include/sga_exports.txt"):
    if line.strip() and not line.startswith("#"):
        name, _, events = line.split()
        listed[name] = events.split(",")
event_names = {int(number): name for name, number in re.findall(r"^#define (SGA_EVENT_\w+) ([0-9]+)", header, re.M)}

# Sections: "#### `NAME`" up to the next heading.
sections = {}
for match in re.finditer(r"^#### `(SGA_\w+)`\n(.*?)(?=^#{1,4} )", reference, re.S | re.M):
    if match.group(1) in sections:
        problems.append("two sections for " + match.group(1))
    sections[match.group(1)] = match.group(2)
for name in sorted(set(sections) - set(listed)):
    problems.append("a section for " + name + ", which is no export")

# Declarations as sga.h has them.
declared = {}
for match in re.finditer(r"^SGA_API\s+(.*?);", header, re.S | re.M):
    declaration = " ".join(match.group(1).split()).replace("SGA_CALL ", "") + ";"
    declared[re.search(r"(SGA_\w+)\(", declaration).group(1)] = declaration

example_block = re.compile(r"^```c example\n(.*?)^```$", re.S | re.M)
for name, events in listed.items():
    section = sections.get(name)
    if section is None:
        problems.append("no section for " + name)
        continue
    if "```c\n" + declared.get(name, "?") + "\n```" not in section:
        problems.append(name + ": the declaration is not sga.h's: " + declared.get(name, "?"))
    line = re.search(r"^- \*\*Event:\*\* (.*)$", section, re.M)
    if line is None:
        problems.append(name + ": no Event line")
    else:
        text = line.group(1)
        numbers = sorted(int(n) for n in re.findall(r"\b([0-9]+)\b", text))
        wanted = sorted(int(e) for e in events if e.isdigit())
        if events == ["-"]:
            if not text.startswith("none"):
                problems.append(name + ": the list says no event, the page '" + text + "'")
        elif numbers != wanted:
            problems.append("%s: events %s, the list %s" % (name, numbers, wanted))
        for number in wanted:
            if "`" + event_names.get(number, "?") + "`" not in text:
                problems.append("%s: event %d is not named %s" % (name, number, event_names.get(number)))
        if ("custom" in events) != ("custom event number" in text):
            problems.append(name + ": the custom event number is " + ("missing" if "custom" in events else "wrong") + " in '" + text + "'")
    if not any(re.search(r"\b" + name + r"\(", block) for block in example_block.findall(section)):
        problems.append(name + ": no example calls it")

# The platform's errCode values: a row for each code the simulator answers.
sim_codes = re.findall(r"^\s*k\w+ = ([0-9]+),", open(source + "/tools/sim/sim_platform.h").read(), re.M)
values = re.search(r"^## The platform's errCode values\n(.*?)(?=^## )", reference, re.S | re.M)
rows = set(re.findall(r"^\| ([0-9]+) \|", values.group(1), re.M)) if values else set()
if values is None:
    problems.append("no section '## The platform's errCode values'")
for code in sim_codes:
    if code not in rows:
        problems.append("the platform's errCode values lack the simulator's " + code)
if "## Late callbacks\n" not in reference:
    problems.append("no section '## Late callbacks'")

if problems:
    sys.exit("docs/reference.md:\n  " + "\n  ".join(problems))
blocks = example_block.findall(reference)
for number, block in enumerate(blocks, 1):
    open("%s/example-%02d.c" % (out, number), "w", encoding="utf-8").write(block)
print("the %d exports have their sections, declarations, events and examples; %d examples taken out"
      % (len(listed), len(blocks)))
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

# Each example as a reader would build it: sga.h and sga_example.h, nothing else.
compile_one() {
  cc -std=c11 -pedantic -Wall -Wextra -Werror -I"$source/include" -I"$source/examples" "$1" -o "${1%.c}" \
    -L"$libdir" -lsga -pthread 2>"${1%.c}.log" || { echo "${1##*/} does not compile:"; cat "${1%.c}.log"; return 1; }
}
export -f compile_one
export source libdir
ls "$work/examples/"*.c | xargs -P 4 -n 1 bash -c 'compile_one "$0"'

private_library_env "$work"
export LD_LIBRARY_PATH="$libdir"
start_sim "$sim" "$work"
count=0
for program in "$work/examples/"example-??; do
  if ! timeout 120 "$program" "$sim_url" >"$program.out" 2>&1; then
    echo "${program##*/}.c failed:"; cat "$program.out"; echo "-- its source:"; cat -n "$program.c"
    exit 1
  fi
  count=$((count + 1))
done
echo "the $count examples of docs/reference.md compiled on their own and ran against the simulator"
