// The demo session end to end: scripts/demo with the binaries of this build
// (sga-sim and sga), the session script demo/session.sga and its sample PDF.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_env.h"
#include "support/run_program.h"
#include "support/tool_paths.h"
#include "support/wait.h"

namespace {

using namespace std::chrono_literals;
using sgatest::TestEnvironment;

using sgatest::BuildDir;
using sgatest::SourceDir;

// The programs the demo runs must be there: a missing one fails the test.
#define REQUIRE_DEMO()                                                 \
  do {                                                                 \
    ASSERT_TRUE(std::filesystem::exists(sgatest::SimPath())) << sgatest::SimPath(); \
    ASSERT_TRUE(std::filesystem::exists(sgatest::SgaPath())) << sgatest::SgaPath(); \
  } while (0)

using DemoRun = sgatest::ProgramRun;

// Runs scripts/demo on this build, in a process group of its own so that
// everything it started can be stopped when it runs out of time.
// The transcript goes into the test's own folder: tests run side by side.
DemoRun RunDemo(const TestEnvironment& env, std::vector<std::string> extra, std::chrono::milliseconds deadline = 100s) {
  std::vector<std::string> argv{"/bin/bash", SourceDir() + "/scripts/demo", "--no-build", "--build-dir", BuildDir(),
                                "--log", env.Root() + "session.log"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return sgatest::RunProgram(argv, deadline, true);
}

struct Row {
  int line = 0;
  std::string command;
  std::string status;
  std::string note;
};

// The rows of the summary table the demo prints.
std::vector<Row> SummaryRows(const std::string& output) {
  std::vector<Row> rows;
  const std::size_t at = output.find("\nsummary of ");
  if (at == std::string::npos) return rows;
  const std::regex row(R"(^ *([0-9]+)  (\S+) +(\S+) +(\S+) +(\S+)  (ok|FAILED \(ignored\)|FAILED)(?: +(.*))?$)");
  std::size_t start = output.find('\n', at + 1) + 1;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    std::smatch m;
    if (std::regex_match(line, m, row)) rows.push_back({std::stoi(m[1]), m[2], m[6], m[7]});
    start = end + 1;
  }
  return rows;
}

bool NoDemoFolderLeft(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind("sga-demo-", 0) == 0) return false;
  }
  return true;
}

TEST(DemoSession, EveryStepSucceedsAndTheDownloadIsTheUploadPlusItsSignature) {
  TestEnvironment env;
  REQUIRE_DEMO();

  const DemoRun run = RunDemo(env, {});

  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("== demo passed: every step ok"), std::string::npos) << run.output;
  const std::vector<Row> rows = SummaryRows(run.output);
  // The steps the session is made of, in this order.
  const std::vector<std::string> expected = {
      "init", "login", "self-info", "send-file", "conv2pdf", "sign-doc", "report-sign-result", "add-receiver",
      "sign-ok-email", "seal-list", "add-seal", "modify-seal", "cert-list-init", "cert-list-add", "cert-list-finish",
      "print-ctrl-info", "print-count", "download-url", "download", "check-file", "logout"};
  std::size_t next = 0;
  for (const Row& row : rows) {
    EXPECT_EQ(row.status, "ok") << row.line << " " << row.command;
    if (next < expected.size() && row.command == expected[next]) ++next;
  }
  EXPECT_EQ(next, expected.size()) << "missing or out of order: " << (next < expected.size() ? expected[next] : "")
                                   << "\n" << run.output;
  // Two print-control uploads: the array (event 23) and the count by serial
  // number (event 41).
  EXPECT_TRUE(std::regex_search(run.output, std::regex(R"(\n +[0-9]+  print-ctrl-info +23 +0 +0  ok)"))) << run.output;
  EXPECT_TRUE(std::regex_search(run.output, std::regex(R"(\n +[0-9]+  print-ctrl-info +41 +0 +0  ok)"))) << run.output;
  const auto check = std::find_if(rows.begin(), rows.end(), [](const Row& r) { return r.command == "check-file"; });
  ASSERT_NE(check, rows.end());
  EXPECT_EQ(check->note, "starts with the " + std::to_string(std::filesystem::file_size(SourceDir() + "/demo/sample.pdf")) +
                             " bytes of the reference, then 67 more, matching the pattern");
  EXPECT_TRUE(std::regex_search(run.output, std::regex(R"(\n[0-9]+ steps, 0 failed\n)"))) << run.output;
  // The private work folder went away again.
  EXPECT_TRUE(NoDemoFolderLeft(env.TempFolder()));
}

// A session whose check finds the download different from the upload: the
// demo fails, and its table shows where.
TEST(DemoSession, AFailingStepFailsTheDemo) {
  TestEnvironment env;
  REQUIRE_DEMO();
  const std::string session = env.WriteFile("session.sga",
                                            "init demo-project demo-secret\n"
                                            "login alice secret 0\n"
                                            "send-file sample.pdf ${SAMPLE} 1 0 \"\"\n"
                                            "let DOC = docId\n"
                                            "sign-doc ${DOC} 0 1 \"\" \"\" 1 1 10 20 null\n"
                                            "download-url ${DOC} \"\"\n"
                                            "let URL = url\n"
                                            "download ${URL} ${OUT}/signed.pdf\n"
                                            "check-file ${OUT}/signed.pdf same ${SAMPLE}\n"
                                            "logout\n");

  const DemoRun run = RunDemo(env, {"--session", session});

  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("== demo FAILED"), std::string::npos) << run.output;
  const std::vector<Row> rows = SummaryRows(run.output);
  ASSERT_FALSE(rows.empty()) << run.output;
  EXPECT_EQ(rows.back().command, "check-file") << run.output;
  EXPECT_EQ(rows.back().status, "FAILED");
  EXPECT_NE(rows.back().note.find("the sizes differ"), std::string::npos) << rows.back().note;
  EXPECT_NE(run.output.find("the script stopped at line 9"), std::string::npos) << run.output;
  EXPECT_TRUE(NoDemoFolderLeft(env.TempFolder()));
}

// The demo session with --json: standard output is JSON lines that
// python3 -m json.tool reads, one object per step, every one ok.
TEST(DemoSession, JsonOutputOfTheSessionIsJsonLines) {
  TestEnvironment env;
  REQUIRE_DEMO();
  const std::string script = R"SH(
set -euo pipefail
sim="$1"; sga="$2"; top="$3"; work="$4"
"$sim" --quiet >"$work/sim.url" & sim_pid=$!
trap 'kill $sim_pid' EXIT
for _ in $(seq 1 200); do [ -s "$work/sim.url" ] && break; sleep 0.05; done
mkdir -p "$work/out"
printf '[OpenApiURL]\nInitUrl=%s\n' "$(head -n1 "$work/sim.url")" >"$work/KsOpenApi.ini"
"$sga" --json --tmpdir "$work/tmp" --ini "$work/KsOpenApi.ini" --var SAMPLE="$top/demo/sample.pdf" \
  --var OUT="$work/out" run "$top/demo/session.sga" >"$work/session.jsonl"
python3 -m json.tool --json-lines <"$work/session.jsonl" >/dev/null
python3 -c 'import json, sys
records = [json.loads(line) for line in open(sys.argv[1])]
assert all(r["ok"] for r in records), records
steps = [l for l in open(sys.argv[2]) if l.strip() and not l.lstrip().startswith("#")]
assert len(records) == len(steps), (len(records), len(steps))
print(len(records), "records, one per step")' "$work/session.jsonl" "$top/demo/session.sga"
)SH";
  const sgatest::ProgramRun run = sgatest::RunProgram(
      {"/bin/bash", "-c", script, "json-session", sgatest::SimPath(), sgatest::SgaPath(), SourceDir(), env.Root()}, 100s,
      true);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("records, one per step"), std::string::npos) << run.output;
}

}  // namespace
