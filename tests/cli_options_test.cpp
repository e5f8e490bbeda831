// sga's command line: options as getopt_long reads them, --version, exit
// statuses, and --json output (results on standard output, messages on
// standard error).
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "sga.h"
#include "support/cli_script.h"
#include "support/loopback_server.h"
#include "support/raw_http_server.h"
#include "support/run_program.h"
#include "support/test_env.h"
#include "support/tool_paths.h"

namespace {

using namespace std::chrono_literals;
using sgatest::Answer;
using sgatest::LoopbackServer;
using sgatest::RecordedRequest;
using sgatest::TestEnvironment;

constexpr const char* kInfoPath = "/openapi/rest/account/info";
constexpr const char* kOtherInfoPath = "/openapi/rest/account/otherinfo";

using sgatest::RunSga;
using sgatest::RunSplit;
using sgatest::SplitRun;

// Splits text at each line feed. A line feed at the very end adds no empty entry, so "a\nb\n"
// gives two entries and the size of the result is the number of lines printed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(CliOptions, VersionUsageErrorsAndOptionForms) {
  TestEnvironment env;
  REQUIRE_SGA();
  const SplitRun version = RunSga(env, {"--version"});
  EXPECT_EQ(version.status, 0);
  // Its own version, then the library file it loaded (the build's) and that
  // file's version.
  char* library = realpath((std::string(SGA_TEST_BUILD_DIR) + "/libsga.so.1").c_str(), nullptr);
  // realpath with a null buffer returns memory from malloc, or null when the path cannot be
  // resolved. The test has to stop here on null, before the pointer is added to a string, and free
  // has to come after that last use.
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(version.out, std::string("sga ") + SGA_VERSION_STRING + "\nlibsga " + SGA_VERSION_STRING + " (" + library + ")\n");
  std::free(library);

  struct Case {
    std::vector<std::string> args;
    std::string message;  // the one line on standard error
  };
  const std::vector<Case> cases = {
      {{"--frobnicate", "is-login"}, "sga: unknown option --frobnicate (sga --help lists the options and commands)\n"},
      {{"--frobnicate=1", "is-login"}, "sga: unknown option --frobnicate (sga --help lists the options and commands)\n"},
      {{"-x", "is-login"}, "sga: unknown option -x (sga --help lists the options and commands)\n"},
      {{"--timeout"}, "sga: --timeout needs a value (sga --help lists the options and commands)\n"},
      {{"--timeout=0", "is-login"},
       "sga: --timeout needs a number of seconds above 0, not '0' (sga --help lists the options and commands)\n"},
      {{}, "sga: no command given (sga --help lists the options and commands)\n"},
      {{"run"}, "sga: run needs a script file (sga --help lists the options and commands)\n"},
      {{"no-such-command"}, "sga: unknown command 'no-such-command' (help lists the commands)\n"},
  };
  // A wrong command line ends with status 2, where a step that ran and failed ends with 1 in the
  // tests below. Messages are compared whole, so one extra line would fail. The empty argument
  // list needs its own label because it has no args[0].
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args[0]);
    const SplitRun run = RunSga(env, c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
  }

  // --opt=value and --opt value read the same; "--" ends the options, so
  // a word after it that looks like one is the command's.
  LoopbackServer server;
  server.SetDefaultAnswer(Answer::Ok("{\"errCode\":0}"));
  // Neither command line below names a server, so sga takes the address from this settings file.
  env.WriteIni("[OpenApiURL]\nHost=127.0.0.1\nPort=" + std::to_string(server.Port()) + "\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--timeout=5", "--var=X=1", "other-user-info", "a"},
        std::vector<std::string>{"--timeout", "5", "--var", "X=1", "--", "other-user-info", "--json"}}) {
    // The second run has --json after "--". Taken as an option, it would turn the output into JSON
    // objects and leave the command without its word. The plain event line here and the recorded
    // email below show that it was read as a word.
    const SplitRun run = RunSga(env, args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("event 4, error code 0"), std::string::npos) << run.out;
  }
  const auto requests = sgatest::RequestsTo(server, kOtherInfoPath);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(sgatest::ParseBody(requests[1].body)["email"].asString(), "--json");
}

TEST(CliOptions, JsonPrintsOneObjectPerResultAndNothingElse) {
  TestEnvironment env;
  REQUIRE_SGA();
  LoopbackServer server;
  // Three kinds of answer: an object with a nested name for let to read, a body that is not JSON,
  // and plain success.
  server.SetHandler([](const RecordedRequest& request) {
    if (request.path == kInfoPath) return Answer::Ok("{\"errCode\":0,\"account\":{\"name\":\"张三\"}}");
    if (request.path == kOtherInfoPath) return Answer::Ok("service busy");
    return Answer::Ok("{\"errCode\":0}");
  });
  const std::string script = env.WriteFile("s.sga", sgatest::InitUrlLine(server) +
                                                        "self-info\n"
                                                        "let WHO = account.name\n"
                                                        "other-user-info ${WHO}\n"
                                                        "cert-list-init\n"
                                                        "-frobnicate\n"
                                                        "login \"\" \"\" 1\n"
                                                        "is-login\n");

  const SplitRun run = RunSga(env, {"--json", "--summary", "run", script});

  EXPECT_EQ(run.status, 1);
  std::vector<Json::Value> records;
  for (const std::string& line : Lines(run.out)) {
    Json::Value record;
    // Anything printed between the objects, such as the echo of a command, would fail here,
    // because every line has to parse as an object by itself.
    ASSERT_TRUE(sgatest::ParseBody(line).isObject()) << "not a JSON object: " << line;
    records.push_back(sgatest::ParseBody(line));
  }
  ASSERT_EQ(records.size(), 7u) << run.out;  // is-login never ran
  EXPECT_EQ(records[0]["command"].asString(), "set-init-url");
  EXPECT_EQ(records[0]["result"].asInt(), 0);
  EXPECT_EQ(records[1]["command"].asString(), "self-info");
  EXPECT_EQ(records[1]["line"].asInt(), 2);
  EXPECT_EQ(records[1]["event"].asInt(), 5);
  EXPECT_EQ(records[1]["errorCode"].asInt(), 0);
  EXPECT_EQ(records[1]["answer"]["account"]["name"].asString(), "张三");
  EXPECT_TRUE(records[1]["ok"].asBool());
  EXPECT_EQ(records[2]["variable"].asString(), "WHO");
  EXPECT_EQ(records[2]["value"].asString(), "张三");
  EXPECT_EQ(records[3]["answer"].asString(), "service busy");  // not JSON: the text
  EXPECT_EQ(records[4]["handle"].asInt(), 1);
  // The dash only keeps the script going. The object still reports the failure, and the error
  // names the command without its dash.
  EXPECT_FALSE(records[5]["ok"].asBool());
  EXPECT_NE(records[5]["error"].asString().find("unknown command 'frobnicate'"), std::string::npos);
  EXPECT_EQ(records[6]["result"].asInt(), 5100);
  EXPECT_FALSE(records[6]["ok"].asBool());
  EXPECT_EQ(records[6]["error"].asString(), "login: SGA_Login returned 5100 (a required text is missing)");
  // Messages and the summary are for a person: standard error.
  EXPECT_NE(run.err.find("sga: " + script + ":7: login: SGA_Login returned 5100"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("summary of "), std::string::npos) << run.err;
}

// Every failed step, whatever failed, says so in one line on standard error
// (where, the command, the code, the message, and for a failed request the
// host it failed at, what the code means and what to do), and its --json
// object has the same text as "error".
TEST(CliOptions, EveryFailedStepSaysWhatFailedOnOneLine) {
  struct Case {
    const char* what;
    std::string line;
    std::string error;  // how the message after "sga: FILE:2: " starts
    bool advice;        // it ends with what to do
    // Text, because it goes on the command line as it stands. Only the time-out case changes it,
    // to 0.5 s against an answer held back for 2000 ms.
    const char* timeout = "10";
  };
  TestEnvironment env;
  REQUIRE_SGA();
  LoopbackServer server;
  server.SetHandler([](const RecordedRequest& request) {
    if (request.path == kOtherInfoPath) {
      if (sgatest::ParseBody(request.body)["email"].asString() == "slow") {
        Answer late = Answer::Ok("{\"errCode\":0}");
        late.delayMs = 2000;
        return late;
      }
      // The escape in this JSON decodes to a line break inside msg. sga has to print it as a
      // blank, "no such user", or the message would no longer fit on one line.
      return Answer::Ok("{\"errCode\":7,\"msg\":\"no such\\nuser\"}");
    }
    return Answer::Ok("{\"errCode\":0}");
  });
  const std::string refused = "127.0.0.1:" + std::to_string(sgatest::RefusedPort());
  const std::string here = "127.0.0.1:" + std::to_string(server.Port());
  // The two sevens have different sources: errCode 7 is read from an answer that arrived, while
  // error code 7 comes from a connection that was not made. Advice is expected only for the two
  // cases where the request itself got no answer.
  const std::vector<Case> cases = {
      {"errCode of the answer", "other-user-info nobody", "other-user-info: errCode 7: no such user", false},
      {"transport", "download http://" + refused + "/x " + env.Root() + "out",
       "download: error code 7: 不能连接到remote主机或者代理; host " + refused + "; ", true},
      {"time-out", "other-user-info slow",
       "other-user-info: no answer for event 4 within 0.5 s; host " + here + "; the request goes on", true, "0.5"},
      {"export result", "login \"\" \"\" 1", "login: SGA_Login returned 5100 (a required text is missing)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string script = env.WriteFile("s.sga", sgatest::InitUrlLine(server) + c.line + "\n");
    for (const bool json : {false, true}) {
      std::vector<std::string> args{"--timeout", c.timeout, "run", script};
      if (json) args.insert(args.begin(), "--json");
      const SplitRun run = RunSga(env, args);
      EXPECT_EQ(run.status, 1) << run.err;
      const std::string prefix = "sga: " + script + ":2: ";
      ASSERT_EQ(run.err.rfind(prefix + c.error, 0), 0u) << run.err;
      // The first line feed has to be the last character, which means exactly one line. Empty text
      // would pass too, since npos equals 0 - 1 in std::size_t, but the ASSERT above has already
      // required the start of the message.
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
      EXPECT_EQ(run.err.find("; what to do: ") != std::string::npos, c.advice) << run.err;
      if (!json) continue;
      const std::vector<std::string> lines = Lines(run.out);
      // One object for set-init-url, then one for the failed step. With the place in front and a
      // line feed behind, its error must equal the text on standard error exactly.
      ASSERT_EQ(lines.size(), 2u) << run.out;
      const Json::Value record = sgatest::ParseBody(lines[1]);
      EXPECT_FALSE(record["ok"].asBool());
      EXPECT_EQ(record["line"].asInt(), 2);
      EXPECT_EQ(prefix + record["error"].asString() + "\n", run.err);
    }
  }
  // One command on the command line: the same line without a place.
  const SplitRun one = RunSga(env, {"download", "http://" + refused + "/x", env.Root() + "out"});
  // Even for a failed request the event line is a result and stays on standard output; only the
  // message goes to standard error.
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.err.rfind("sga: download: error code 7: 不能连接到remote主机或者代理; host " + refused + "; ", 0), 0u)
      << one.err;
  EXPECT_NE(one.out.find("event 17, error code 7"), std::string::npos) << one.out;
}

// The host named is the one the request failed at, with the proxy it went
// through and the HTTP status that failed it, as the library's trace shows
// them even when sga's own trace is not asked for; a URL given names its
// host where the library traces nothing.
TEST(CliOptions, FailedRequestsNameWhereTheyFailed) {
  struct Case {
    const char* what;
    std::vector<std::string> environment;  // NAME=VALUE
    std::string line;
    std::string expected;  // in the message
  };
  TestEnvironment env;
  REQUIRE_SGA();
  LoopbackServer server;
  server.SetDefaultAnswer(Answer::Status(404, "no such file"));
  // A proxy that wants credentials the request does not have.
  sgatest::RawHttpServer proxy;
  Answer refusal;
  // Content-Length: 0 tells the client that no body follows. Without it a client reads on until
  // the connection closes.
  refusal.rawAnswer = "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"
                      "Content-Length: 0\r\n\r\n";
  proxy.SetDefaultAnswer(refusal);
  const std::string refused = "127.0.0.1:" + std::to_string(sgatest::RefusedPort());
  const std::string here = "127.0.0.1:" + std::to_string(server.Port());
  const std::string proxyAt = "127.0.0.1:" + std::to_string(proxy.Port());
  const std::string local = env.Root() + "out.bin";
  // The same 407 is reported in two ways. For an http URL the proxy's answer stands as the answer
  // to the request, so it appears as the HTTP status, with error code 22. For https the client
  // first asks the proxy for a tunnel. When that is refused nothing comes from the host, so the
  // code is 56 and the 407 is named as the proxy's.
  const std::vector<Case> cases = {
      {"an address of the settings", {}, "set-init-url " + refused + " 4\nself-info",
       "self-info: error code 7: 不能连接到remote主机或者代理; host " + refused + "; "},
      {"a proxy that cannot be reached", {"http_proxy=http://" + refused}, "set-init-url " + here + " 4\nself-info",
       "self-info: error code 7: 不能连接到remote主机或者代理; the proxy " + refused + "; "},
      {"a status without an answer", {}, "download " + server.Url("/gone.pdf") + " " + local,
       "download: error code 22: http返回错误; host " + here + ", HTTP status 404; "},
      {"a proxy refusing the request", {"http_proxy=http://" + proxyAt}, "download " + server.Url("/f") + " " + local,
       "download: error code 22: http返回错误; host " + here + " through the proxy " + proxyAt + ", HTTP status 407; "},
      {"a proxy refusing the tunnel", {"https_proxy=http://" + proxyAt},
       "download https://" + here + "/f " + local,
       "download: error code 56: 网络连接失败:56; host " + here + " through the proxy " + proxyAt +
           " (the proxy answered HTTP 407); "},
      {"a scheme the library refuses", {}, "download ftp://" + here + "/f " + local,
       "download: error code 1: 不支持的协议,由URL的头部指定; host " + here + "; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string script = env.WriteFile("s.sga", c.line + "\n");
    // env reads the leading NAME=VALUE words as variables and the first other word as the program,
    // so they have to come before sga's path. With none, env just runs sga.
    std::vector<std::string> args = c.environment;
    args.insert(args.end(), {sgatest::SgaPath(), "run", script});
    const SplitRun run = RunSplit(env, "/usr/bin/env", args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
    // Asked for or not, the trace itself stays out of sga's output.
    EXPECT_EQ(run.err.find("* "), std::string::npos) << run.err;
  }
}

TEST(CliOptions, MessagesGoToStandardErrorResultsToStandardOutput) {
  TestEnvironment env;
  REQUIRE_SGA();
  const SplitRun run = RunSga(env, {"run", env.WriteFile("s.sga", "is-login\nlogin \"\" \"\" 1\n")});
  EXPECT_EQ(run.status, 1);
  // All of standard output, in order. The failed login leaves only its echo here, so an error
  // message that strayed to this stream would break the comparison.
  EXPECT_EQ(run.out, "> is-login\nresult 0, not logged in\n> login \"\" \"\" 1\n");
  EXPECT_NE(run.err.find("SGA_Login returned 5100 (a required text is missing)"), std::string::npos) << run.err;
}

TEST(SimOptions, VersionAndUsageErrors) {
  TestEnvironment env;
  const SplitRun version = RunSplit(env, sgatest::SimPath(), {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("sga-sim ") + SGA_VERSION_STRING + "\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Each case breaks a different rule of the options: 70000 is above 65535, the highest port
  // number, --tls has one of its two values, and --cert-out comes without the option it goes with.
  const std::vector<Case> cases = {
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"--fault", "/x=explode"}, "'explode' is not a fault"},
      {{"--fault=nopath"}, "--fault needs PATH=KIND"},
      {{"--port", "70000"}, "not a port number: 70000"},
      {{"--tls", "cert.pem"}, "--tls needs CERT and KEY"},
      {{"--cert-out", "x.pem"}, "--cert-out goes with --tls-self-signed"},
      {{"--port"}, "--port needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const SplitRun run = RunSplit(env, sgatest::SimPath(), c.args);
    EXPECT_EQ(run.status, 2);
    // Only the telling part of the message and the pointer to --help are compared, so the words
    // around them may change, unlike in the whole-text comparison made for sga.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("(sga-sim --help lists the options)"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
