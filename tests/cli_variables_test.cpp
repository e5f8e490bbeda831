// The sga client's script tools: variables taken from answers (let,
// ${NAME}, --var), the summary table of sga run --summary, and check-file.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "support/cli_script.h"
#include "support/loopback_server.h"
#include "support/test_env.h"
#include "support/run_program.h"
#include "support/tool_paths.h"
#include "support/wait.h"

namespace {

using namespace std::chrono_literals;
using sgatest::Answer;
using sgatest::LoopbackServer;
using sgatest::RecordedRequest;
using sgatest::TestEnvironment;

using sgatest::SgaPath;

using SgaRun = sgatest::ProgramRun;

// Runs sga with args to its end (or kills it after the deadline).
SgaRun RunSga(const std::vector<std::string>& args, std::chrono::milliseconds deadline = 60s) {
  std::vector<std::string> argv{SgaPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  // The output of this run holds both streams together: the tests below look in it for results as
  // well as for error messages.
  return sgatest::RunProgram(argv, deadline);
}

// Puts the options before "run" and the script's path after it. options is a copy, so adding to it
// leaves the caller's list alone. The file name is the same for each call.
SgaRun RunScript(const TestEnvironment& env, const std::string& script, std::vector<std::string> options = {}) {
  options.push_back("run");
  options.push_back(env.WriteFile("script.sga", script));
  return RunSga(options);
}

using sgatest::InitUrlLine;
using sgatest::ParseBody;
using sgatest::RequestsTo;

constexpr const char* kInfoPath = "/openapi/rest/account/info";
constexpr const char* kOtherInfoPath = "/openapi/rest/account/otherinfo";
constexpr const char* kMailPath = "/openapi/rest/doc/sendDocEmail";

// self-info answers with nested data; other-user-info with errCode 7 for
// "nobody"; everything else with success.
void AnswerWithData(LoopbackServer& server) {
  server.SetHandler([](const RecordedRequest& request) {
    // The members cover the ways a value turns into text: a number beyond 32 bits, a fraction, a
    // boolean, null, a whole object, and an id with a blank in it.
    if (request.path == kInfoPath) {
      return Answer::Ok(
          "{\"errCode\":0,\"msg\":\"ok\",\"data\":{\"docId\":7,\"ratio\":0.5,\"big\":12345678901,"
          "\"flag\":true,\"none\":null,\"list\":[{\"id\":\"two words\"},{\"id\":\"张三\"}]}}");
    }
    // The request itself succeeds and only the answer reports a failure, so the step fails and
    // still leaves an answer for let to read.
    if (request.path == kOtherInfoPath && ParseBody(request.body)["email"].asString() == "nobody") {
      return Answer::Ok("{\"errCode\":7,\"msg\":\"no such user\"}");
    }
    return Answer::Ok("{\"errCode\":0,\"msg\":\"ok\"}");
  });
}

TEST(CliVariables, LetTakesMembersOfTheLastAnswerAndLaterLinesUseThem) {
  TestEnvironment env;
  REQUIRE_SGA();
  LoopbackServer server;
  AnswerWithData(server);
  // In the script the last line but one reads \${DOC}. The backslash keeps the reference from
  // being replaced, so the server has to receive ${DOC} as text.
  const std::string script = InitUrlLine(server) +
                             "self-info\n"
                             "let DOC = data.docId\n"
                             "let NAME = data.list.0.id\n"
                             "let CHINESE = data.list.1.id\n"
                             "let RATIO = data.ratio\n"
                             "let BIG = data.big\n"
                             "let FLAG = data.flag\n"
                             "let NONE = data.none\n"
                             "let ENTRY = data.list.0\n"
                             "sign-ok-email ${DOC}\n"
                             "other-user-info ${NAME}\n"
                             "other-user-info \"<${RATIO}|${BIG}|${FLAG}|${NONE}|${ENTRY}|${CHINESE}>\"\n"
                             "other-user-info \\${DOC}\n"
                             "other-user-info ${NONE}\n";

  const SgaRun run = RunScript(env, script);

  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("DOC = 7\n"), std::string::npos) << run.output;
  const auto mails = RequestsTo(server, kMailPath);
  ASSERT_EQ(mails.size(), 1u);
  // The variable took the number 7 from the answer, and the command sends it as a number again.
  EXPECT_EQ(ParseBody(mails[0].body)["docId"].asInt(), 7);
  const auto others = RequestsTo(server, kOtherInfoPath);
  ASSERT_EQ(others.size(), 4u);
  // A value with a blank stays one word.
  EXPECT_EQ(ParseBody(others[0].body)["email"].asString(), "two words");
  // null leaves nothing between its two bars, and the array entry comes out as compact JSON. The
  // double quotes in that entry do not end the quoted word around it, so a value is put in without
  // being read again as script text.
  EXPECT_EQ(ParseBody(others[1].body)["email"].asString(), "<0.5|12345678901|true||{\"id\":\"two words\"}|张三>");
  EXPECT_EQ(ParseBody(others[2].body)["email"].asString(), "${DOC}");
  // An empty value is an empty word, not a missing one: the line still has
  // its argument.
  EXPECT_EQ(ParseBody(others[3].body)["email"].asString(), "");
}

// Each failing line ends the script: the marker line after it never runs.
TEST(CliVariables, MistakesInLetAndInReferencesStopTheScript) {
  struct Case {
    std::string lines;
    std::string expected;
  };
  // The messages name the part of the path that was reached. data.docId is the number 7, so
  // nothing lies below it for "more". data.list has the entries 0 and 1, so 5 is out of range and
  // "first" is no index.
  const std::vector<Case> cases = {
      {"let X = data.nope", "'data' has no member 'nope'"},
      {"let X = data.list.5", "'data.list' has 2 entries, no entry 5"},
      {"let X = data.list.first", "'data.list' is an array: 'first' is not an index"},
      {"let X = data.docId.more", "'data.docId' is not an object or array"},
      {"let X = data..docId", "has an empty step"},
      {"let X data.docId", "usage: let NAME = PATH"},
      {"let 9X = data.docId", "'9X' is not a variable name"},
      {"other-user-info ${NOPE}", "no variable named NOPE"},
      {"other-user-info ${DOC", "a ${ is not closed"},
      {"other-user-info ${A-B}", "'A-B' in ${...} is not a variable name"},
      // A command that got no answer leaves nothing to read.
      {"-login \"\" \"\" 1\nlet X = token", "there is no answer to read X from"},
  };
  TestEnvironment env;
  REQUIRE_SGA();
  LoopbackServer server;
  AnswerWithData(server);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    // Drops what the case before sent, so the check for no requests counts this case alone. The
    // handler has to stay in force, because self-info needs its data in each case.
    server.Clear();
    const SgaRun run = RunScript(env, InitUrlLine(server) + "self-info\n" + c.lines + "\nother-user-info marker\n");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
    // The reference mistakes sit in a command for the same path as the marker, so an empty list
    // shows that neither the faulty line nor the marker sent anything.
    EXPECT_TRUE(RequestsTo(server, kOtherInfoPath).empty()) << run.output;
  }
}

TEST(CliVariables, VarOptionAndSyncAnswersFeedVariables) {
  TestEnvironment env;
  REQUIRE_SGA();
  LoopbackServer server;
  AnswerWithData(server);
  // Both lets read the report of cert-list-init, so a let must not become the last answer itself.
  // R then keeps its 0 through the commands that follow.
  const std::string script = "cert-list-init\n"
                             "let LIST = handle\n"
                             "let R = result\n"
                             "cert-list-add ${LIST} ${ORG} 1\n"
                             + InitUrlLine(server) +
                             "other-user-info \"${WHO}|${EMPTY}|${R}\"\n";

  // The value begins after the first "=", so WHO becomes "a=b c". EMPTY= defines a variable with
  // no text, which is not an undefined one. With R at 0 the email is "a=b c||0".
  const SgaRun run = RunScript(env, script, {"--var", "ORG=ORG001", "--var", "WHO=a=b c", "--var", "EMPTY="});

  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("LIST = 1\n"), std::string::npos) << run.output;
  // The echo shows the line as it was written, references included; the values go to the command
  // only.
  EXPECT_NE(run.output.find("> cert-list-add ${LIST} ${ORG} 1\nresult 0\n"), std::string::npos) << run.output;
  const auto others = RequestsTo(server, kOtherInfoPath);
  ASSERT_EQ(others.size(), 1u);
  EXPECT_EQ(ParseBody(others[0].body)["email"].asString(), "a=b c||0");

  // No "=", a name that starts with a digit, and no name at all. Each has to be refused before
  // is-login runs, which the absence of "result" shows.
  for (const char* bad : {"NOVALUE", "9X=1", "=1"}) {
    SCOPED_TRACE(bad);
    const SgaRun refused = RunSga({"--var", bad, "is-login"});
    EXPECT_EQ(refused.status, 2);  // a wrong command line
    EXPECT_NE(refused.output.find("--var needs NAME=VALUE"), std::string::npos) << refused.output;
    EXPECT_EQ(refused.output.find("result"), std::string::npos) << refused.output;
  }
}

TEST(CliSummary, TableShowsEveryStepWithItsOutcome) {
  TestEnvironment env;
  REQUIRE_SGA();
  LoopbackServer server;
  AnswerWithData(server);
  const std::string script = InitUrlLine(server) +
                             "self-info\n"
                             "# a comment is not a step\n"
                             "-other-user-info nobody\n"
                             "let WHY = msg\n"
                             "sign-ok-email twelve\n"
                             "self-info\n";

  const SgaRun run = RunScript(env, script, {"--summary"});

  EXPECT_EQ(run.status, 1) << run.output;
  const std::size_t at = run.output.find("\nsummary of ");
  ASSERT_NE(at, std::string::npos) << run.output;
  // The cut keeps the line feed before the heading, so the rows below can be matched as whole
  // lines, from one line feed to the next.
  const std::string table = run.output.substr(at);
  const std::vector<std::string> rows = {
      R"(\nline +command +event +code +errCode/result +status +note\n)",
      R"(\n +1 +set-init-url +- +- +0 +ok\n)",
      R"(\n +2 +self-info +5 +0 +0 +ok\n)",
      R"(\n +4 +other-user-info +4 +0 +7 +FAILED \(ignored\) +no such user\n)",
      R"(\n +5 +let +- +- +- +ok +WHY=no such user\n)",
      R"(\n +6 +sign-ok-email +- +- +- +FAILED +sign-ok-email: DOC_ID must be a whole number, not 'twelve'\n)",
      R"(\n5 steps, 2 failed; the script stopped at line 6\n$)",
  };
  for (const std::string& row : rows) {
    EXPECT_TRUE(std::regex_search(table, std::regex(row))) << row << "\n" << table;
  }
  // Line 7 never ran.
  EXPECT_FALSE(std::regex_search(table, std::regex(R"(\n +7 +self-info)"))) << table;
}

TEST(CliSummary, OnlyWithTheOption) {
  TestEnvironment env;
  REQUIRE_SGA();
  LoopbackServer server;
  AnswerWithData(server);
  const std::string script = InitUrlLine(server) + "self-info\n";

  const SgaRun plain = RunScript(env, script);
  const SgaRun summary = RunScript(env, script, {"--summary"});

  EXPECT_EQ(plain.status, 0) << plain.output;
  EXPECT_EQ(plain.output.find("summary of"), std::string::npos) << plain.output;
  EXPECT_EQ(summary.status, 0) << summary.output;
  // The two steps are set-init-url, which InitUrlLine adds, and self-info.
  EXPECT_NE(summary.output.find("\n2 steps, 0 failed\n"), std::string::npos) << summary.output;
}

TEST(CliCheckFile, ComparesAFileWithItsReference) {
  struct Case {
    const char* what;
    std::string args;  // after "check-file FILE"
    int status;
    std::string expected;
  };
  TestEnvironment env;
  REQUIRE_SGA();
  // The length is given because the text has a zero byte at offset 4, where a string built from
  // the literal alone would end.
  const std::string original("%PDF\0\xff body\n%%EOF\n", 18);
  std::string edited = original;
  // Offset 10 is the "y" of body. It lies behind the zero byte, so a comparison that stopped at
  // that byte would miss the change.
  edited[10] = 'Y';
  const std::string reference = env.WriteFile("reference.bin", original);
  // The added text is 21 bytes: a line feed, 19 characters and a line feed. With the 18 of the
  // original that makes 39.
  const std::string signedCopy = env.WriteFile("signed.bin", original + "\n%signature 1 seal=3\n");
  const std::string same = env.WriteFile("same.bin", original);
  const std::string changed = env.WriteFile("changed.bin", edited);
  const std::string shorter = env.WriteFile("short.bin", "%PDF");
  // The pattern passes two readers. Four backslashes here are two in the script, the quoted word
  // turns them into one, and the regular expression then reads \n as a line feed. The pattern has
  // to match the whole rest, so %signature alone fails.
  const std::vector<Case> cases = {
      {"same bytes", same + " same " + reference, 0, "same 18 bytes"},
      {"one byte changed", changed + " same " + reference, 1, "the bytes differ from offset 10"},
      {"longer", signedCopy + " same " + reference, 1, "the sizes differ (39 and 18 bytes)"},
      {"prefix", signedCopy + " prefix " + reference, 0, "then 21 more"},
      {"prefix and rest", signedCopy + " prefix " + reference + " \"\\\\n%signature [0-9]+ seal=3\\\\n\"", 0,
       "then 21 more, matching the pattern"},
      {"rest not as expected", signedCopy + " prefix " + reference + " \"\\\\n%signature [0-9]+ seal=4\\\\n\"", 1,
       "which do not match the pattern"},
      {"rest only in part", signedCopy + " prefix " + reference + " %signature", 1, "which do not match"},
      {"not the start", changed + " prefix " + reference, 1, "they differ from offset 10"},
      {"too short", shorter + " prefix " + reference, 1, "the file is shorter than the reference (4 of 18 bytes)"},
      {"no such file", env.Root() + "missing.bin same " + reference, 1, "cannot read " + env.Root() + "missing.bin"},
      {"bad pattern", signedCopy + " prefix " + reference + " \"(\"", 1, "REST_PATTERN is not a regular expression"},
      {"bad mode", same + " equal " + reference, 1, "MODE must be same or prefix, not 'equal'"},
      {"pattern with same", same + " same " + reference + " x", 1, "a REST_PATTERN goes with prefix only"},
      {"too few words", same + " same", 1, "usage: check-file FILE MODE REFERENCE [REST_PATTERN]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SgaRun run = RunScript(env, "check-file " + c.args + "\nis-login\n");
    // Wrong words for check-file inside a script give status 1 like any failed step, not the 2 of
    // a wrong command line.
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
    // A failed check stops the script.
    EXPECT_EQ(run.output.find("> is-login") != std::string::npos, c.status == 0) << run.output;
  }
}

TEST(CliCheckFile, ReportIsTheAnswerLetReads) {
  TestEnvironment env;
  REQUIRE_SGA();
  const std::string reference = env.WriteFile("reference.pdf", "%PDF-1.4\n%%EOF\n");
  // Ends 14 bytes after the reference does: a line feed, the 12 characters of "%signature 1" and a
  // line feed.
  const std::string download = env.WriteFile("download.pdf", "%PDF-1.4\n%%EOF\n\n%signature 1\n");

  const SgaRun run = RunScript(env, "check-file " + download + " prefix " + reference +
                                     "\nlet REST = rest\nlet SIZE = restSize\nlet OK = passed\n");

  ASSERT_EQ(run.status, 0) << run.output;
  // The report is printed as JSON, so the line feeds of the rest appear as the two characters \n.
  EXPECT_NE(run.output.find("\"rest\" : \"\\n%signature 1\\n\""), std::string::npos) << run.output;
  // The echo of the next let has to follow at once, which shows that 14 is the whole value and not
  // the start of a longer number.
  EXPECT_NE(run.output.find("SIZE = 14\n> let"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("> let OK = passed\nOK = true\n"), std::string::npos) << run.output;
}

TEST(CliHelp, NamesTheScriptTools) {
  TestEnvironment env;
  REQUIRE_SGA();
  const SgaRun let = RunSga({"help", "let"});
  const SgaRun check = RunSga({"help", "check-file"});
  const SgaRun usage = RunSga({"--help"});

  EXPECT_EQ(let.status, 0);
  EXPECT_NE(let.output.find("let NAME = PATH\n"), std::string::npos) << let.output;
  EXPECT_EQ(check.status, 0);
  EXPECT_NE(check.output.find("check-file FILE MODE REFERENCE [REST_PATTERN]\n"), std::string::npos) << check.output;
  EXPECT_NE(usage.output.find("--summary"), std::string::npos) << usage.output;
  EXPECT_NE(usage.output.find("--var NAME=VALUE"), std::string::npos) << usage.output;
  // The line feeds at both ends make this a whole line of the command list, indented by two
  // blanks, and not a mention inside other text.
  EXPECT_NE(usage.output.find("\n  let NAME = PATH\n"), std::string::npos) << usage.output;
}

}  // namespace
