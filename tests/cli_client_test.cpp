// The sga command-line client, run as a program against the loopback
// server: scripts through pipes, the shell through a pseudo-terminal.
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "support/cli_script.h"
#include "support/loopback_server.h"
#include "support/test_env.h"
#include "support/tool_paths.h"
#include "support/wait.h"

namespace {

using namespace std::chrono_literals;
using sgatest::Answer;
using sgatest::LoopbackServer;
using sgatest::RecordedRequest;
using sgatest::TestEnvironment;

using sgatest::SgaPath;

// One run of sga. Its standard output and error are read as they come, from
// a pipe or, for a terminal, from the master side of a pseudo-terminal that
// is also its standard input and controlling terminal.
class SgaProcess {
 public:
  SgaProcess(const std::vector<std::string>& args, bool terminal) {
    std::vector<std::string> argv{SgaPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& arg : argv) raw.push_back(arg.data());
    raw.push_back(nullptr);

    int childIn = -1;
    int childOut = -1;
    std::string slaveName;
    if (terminal) {
      fd_ = ::posix_openpt(O_RDWR | O_NOCTTY);
      if (fd_ < 0 || ::grantpt(fd_) != 0 || ::unlockpt(fd_) != 0) throw std::runtime_error("no pseudo-terminal");
      ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
      slaveName = ::ptsname(fd_);
    } else {
      int out[2];
      if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
      fd_ = out[0];
      childOut = out[1];
      childIn = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls between fork and exec.
      if (terminal) {
        ::setsid();
        const int slave = ::open(slaveName.c_str(), O_RDWR);  // becomes the controlling terminal
        if (slave < 0) ::_exit(126);
        childIn = slave;
        childOut = slave;
      }
      ::dup2(childIn, 0);
      ::dup2(childOut, 1);
      ::dup2(childOut, 2);
      ::execv(raw[0], raw.data());
      ::_exit(127);
    }
    if (childIn >= 0) ::close(childIn);
    if (childOut >= 0) ::close(childOut);
    reader_ = std::thread([this] { Read(); });
  }

  ~SgaProcess() {
    if (!exited_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    reader_.join();
    ::close(fd_);
  }

  // True once the program reads its terminal character by character: the
  // line editor prints its prompt before it leaves the line mode, and a
  // Ctrl-D typed in between would reach it as a NUL byte.
  bool WaitUntilReadingKeys(std::chrono::milliseconds deadline) {
    return sgatest::WaitUntil(
        [&] {
          termios mode {};
          return ::tcgetattr(fd_, &mode) == 0 && (mode.c_lflag & ICANON) == 0;
        },
        deadline);
  }

  // Ctrl-C, as a terminal sends it to the program.
  void Interrupt() { ::kill(pid_, SIGINT); }

  // Writes to the terminal, as typing does.
  void Type(const std::string& text) {
    ASSERT_EQ(::write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // True once the output from offset `from` holds needle; *at receives
  // the offset just after it.
  bool WaitForOutput(const std::string& needle, std::chrono::milliseconds deadline, std::size_t from = 0,
                     std::size_t* at = nullptr) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::size_t found = std::string::npos;
    const bool ok = cv_.wait_for(lock, deadline, [&] {
      found = output_.find(needle, std::min(from, output_.size()));
      return found != std::string::npos || ended_;
    });
    if (!ok || found == std::string::npos) return false;
    if (at != nullptr) *at = found + needle.size();
    return true;
  }

  // Waits for the program to end; its exit status, or -1 when it did not
  // end in time or was killed by a signal.
  int WaitForExit(std::chrono::milliseconds deadline) {
    int status = 0;
    const bool ended = sgatest::WaitUntil(
        [&] {
          if (exited_) return true;
          if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
          }
          return exited_;
        },
        deadline);
    if (!ended) return -1;
    // Everything the program wrote is read once its end of the pipe closes.
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_for(lock, 5s, [&] { return ended_; });
    return exitStatus_;
  }

  std::string Output() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }

 private:
  void Read() {
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      // A pseudo-terminal reports EIO once the program has closed it.
      if (n <= 0) break;
      std::lock_guard<std::mutex> lock(mutex_);
      output_.append(chunk, static_cast<std::size_t>(n));
      cv_.notify_all();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    cv_.notify_all();
  }

  int fd_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int exitStatus_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::string output_;
  bool ended_ = false;
};

// Runs a script to its end and returns (exit status, output).
std::pair<int, std::string> RunScript(const TestEnvironment& env, const std::string& script,
                                      std::vector<std::string> options = {}) {
  const std::string path = env.WriteFile("script.sga", script);
  options.push_back("run");
  options.push_back(path);
  SgaProcess sga(options, false);
  const int status = sga.WaitForExit(60s);
  return {status, sga.Output()};
}

using sgatest::InitUrlLine;
using sgatest::ParseBody;
using sgatest::RequestsTo;

// A 2 MiB file whose server pauses for pauseMs after the first half.
Answer PausingFile(int pauseMs) {
  Answer file;
  file.bodySize = 2 * 1024 * 1024;
  file.contentType = "application/octet-stream";
  file.stallAfterBytes = 1024 * 1024;
  file.stallMs = pauseMs;
  return file;
}

bool NoPrivateRegistryFolderLeft(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind("sga-cli-", 0) == 0) return false;
  }
  return true;
}

constexpr const char* kInfoPath = "/openapi/rest/account/info";
constexpr const char* kOtherInfoPath = "/openapi/rest/account/otherinfo";

TEST(CliScript, SelfInfoPrintsEventErrorCodeAndPrettyJson) {
  TestEnvironment env;
  REQUIRE_SGA();
  LoopbackServer server;
  server.Enqueue(kInfoPath, Answer::Ok("{\"errCode\":0,\"msg\":\"ok\",\"data\":{\"name\":\"张三\",\"orgs\":[1,2]}}"));

  const auto [status, output] = RunScript(env, InitUrlLine(server) + "self-info\n");

  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(RequestsTo(server, kInfoPath).size(), 1u);
  // Members sorted, two blanks per level, non-ASCII text as UTF-8.
  EXPECT_NE(output.find("event 5, error code 0\n"
                        "{\n"
                        "  \"data\" : \n"
                        "  {\n"
                        "    \"name\" : \"张三\",\n"
                        "    \"orgs\" : \n"
                        "    [\n"
                        "      1,\n"
                        "      2\n"
                        "    ]\n"
                        "  },\n"
                        "  \"errCode\" : 0,\n"
                        "  \"msg\" : \"ok\"\n"
                        "}\n"),
            std::string::npos)
      << output;
}

TEST(CliScript, AnswerThatIsNotJsonIsPrintedAsItCame) {
  TestEnvironment env;
  REQUIRE_SGA();
  LoopbackServer server;
  server.Enqueue(kInfoPath, Answer::Ok("service busy, try later"));

  const auto [status, output] = RunScript(env, InitUrlLine(server) + "self-info\n");

  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("event 5, error code 0\nservice busy, try later\n"), std::string::npos) << output;
}

// Each failing line ends the script: the self-info after it is never sent.
TEST(CliScript, EveryKindOfFailureStopsTheScript) {
  struct Case {
    const char* what;
    std::string line;
    std::string expected;  // in the output
    std::vector<std::string> options;
  };
  TestEnvironment env;
  REQUIRE_SGA();
  LoopbackServer server;
  server.SetHandler([](const RecordedRequest& request) {
    if (request.path == kOtherInfoPath) {
      const std::string email = ParseBody(request.body)["email"].asString();
      if (email == "slow") {
        Answer late = Answer::Ok("{\"errCode\":0}");
        late.delayMs = 5000;
        return late;
      }
      return Answer::Ok("{\"errCode\":7,\"msg\":\"no such user\"}");
    }
    return Answer::Ok("{\"errCode\":0}");
  });
  const int refused = sgatest::RefusedPort();
  const std::vector<Case> cases = {
      {"answer with errCode", "other-user-info nobody", "\"errCode\" : 7", {}},
      {"export result", "login \"\" \"\" 1", "SGA_Login returned 5100", {}},
      {"transport error", "download http://127.0.0.1:" + std::to_string(refused) + "/f " + env.Root() + "f.bin",
       "event 17, error code 7", {}},
      {"timeout", "other-user-info slow", "no answer for event 4 within 0.5 s", {"--timeout", "0.5"}},
      {"sync result", "cert-list-add 9 ORG001 1", "SGA_GetEncryptCert_Update returned 2300", {}},
      {"open quote", "other-user-info \"bob", "a double quote is not closed", {}},
      {"unknown command", "frobnicate 1", "unknown command 'frobnicate'", {}},
      {"bad number", "sign-ok-email twelve", "DOC_ID must be a whole number", {}},
      {"wrong count", "other-user-info a b", "usage: other-user-info EMAIL", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.Clear();
    const auto [status, output] = RunScript(env, InitUrlLine(server) + c.line + "\nself-info\n", c.options);
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find(c.expected), std::string::npos) << output;
    EXPECT_EQ(output.find("> self-info"), std::string::npos) << output;
    EXPECT_TRUE(RequestsTo(server, kInfoPath).empty());
  }
}

TEST(CliScript, KeepGoingAndDashLinesRunPastAFailure) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string failingLine;
    int status;
  };
  const std::vector<Case> cases = {
      {"plain", {}, "other-user-info nobody", 1},
      {"--keep-going", {"--keep-going"}, "other-user-info nobody", 1},
      {"dash line", {}, "-other-user-info nobody", 0},
  };
  TestEnvironment env;
  REQUIRE_SGA();
  LoopbackServer server;
  server.SetHandler([](const RecordedRequest& request) {
    if (request.path == kOtherInfoPath) return Answer::Ok("{\"errCode\":3,\"msg\":\"no\"}");
    return Answer::Ok("{\"errCode\":0,\"msg\":\"ok\"}");
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.Clear();
    const auto [status, output] = RunScript(env, InitUrlLine(server) + c.failingLine + "\nself-info\n", c.options);
    EXPECT_EQ(status, c.status) << output;
    const bool wentOn = c.options.size() > 0 || c.failingLine[0] == '-';
    EXPECT_EQ(RequestsTo(server, kInfoPath).size(), wentOn ? 1u : 0u) << output;
  }
}

TEST(CliScript, WordsReachTheRequestAsQuoted) {
  TestEnvironment env;
  REQUIRE_SGA();
  LoopbackServer server;
  const std::string script = InitUrlLine(server) +
                             "other-user-info \"a \\\"b\\\"  c\\\\d 张三\"\n"
                             "other-user-info \"\"\n"
                             "other-user-info null\n"
                             "other-user-info \\null\n"
                             "   # a comment, then a blank line\n"
                             "\n"
                             "other-user-info one\\ word\n";

  const auto [status, output] = RunScript(env, script);

  ASSERT_EQ(status, 0) << output;
  const auto requests = RequestsTo(server, kOtherInfoPath);
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(ParseBody(requests[0].body)["email"].asString(), "a \"b\"  c\\d 张三");
  EXPECT_EQ(ParseBody(requests[1].body)["email"].asString(), "");
  EXPECT_EQ(ParseBody(requests[2].body)["email"].asString(), "");  // a null text is sent empty
  EXPECT_EQ(ParseBody(requests[3].body)["email"].asString(), "null");
  EXPECT_EQ(ParseBody(requests[4].body)["email"].asString(), "one word");
}

// Answers other-user-info bob only once the request for alice has come,
// and alice only once sga has shown bob's answer: bob's late answer arrives
// while the command for alice waits for the same event.
class CrossingAnswers {
 public:
  explicit CrossingAnswers(LoopbackServer& server) {
    server.SetHandler([this](const RecordedRequest& request) {
      if (request.path != kOtherInfoPath) return Answer::Ok("{\"errCode\":0}");
      const std::string email = ParseBody(request.body)["email"].asString();
      if (email == "bob") {
        sgatest::WaitUntil([this] { return aliceAsked_.load(); }, 20s);
      } else {
        aliceAsked_ = true;
        sgatest::WaitUntil([this] {
          SgaProcess* sga = sga_.load();
          return sga != nullptr && sga->Output().find(lateMark_) != std::string::npos;
        }, 20s);
      }
      return Answer::Ok("{\"errCode\":0,\"email\":\"" + email + "\"}");
    });
  }
  // What shows that sga printed bob's late answer.
  void Watch(SgaProcess* sga, const std::string& lateMark) {
    lateMark_ = lateMark;
    sga_ = sga;
  }
  void Stop() { sga_ = nullptr; }

 private:
  std::atomic<bool> aliceAsked_{false};
  std::atomic<SgaProcess*> sga_{nullptr};
  std::string lateMark_;
};

// The answer of a command that timed out is printed as that command's late
// answer, not as the answer of the next command of the same event; the next
// command gets its own.
TEST(CliScript, LateAnswerOfATimedOutCommandIsNotTakenForTheNextOfTheSameEvent) {
  TestEnvironment env;
  REQUIRE_SGA();
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "--json" : "text");
    LoopbackServer server;
    CrossingAnswers answers(server);
    const std::string path =
        env.WriteFile("script.sga", InitUrlLine(server) + "-other-user-info bob\nother-user-info alice\n");
    std::vector<std::string> args{"--timeout", "3", "run", path};
    if (json) args.insert(args.begin(), "--json");
    SgaProcess sga(args, false);
    answers.Watch(&sga, json ? "\"late\":true" : "late answer of other-user-info (line 2)");

    const int status = sga.WaitForExit(60s);
    answers.Stop();

    const std::string output = sga.Output();
    EXPECT_EQ(status, 0) << output;
    if (!json) {
      const std::size_t late = output.find(
          "late answer of other-user-info (line 2): event 4, error code 0\n{\n  \"email\" : \"bob\"");
      const std::size_t answer = output.find("event 4, error code 0\n{\n  \"email\" : \"alice\"");
      ASSERT_NE(late, std::string::npos) << output;
      ASSERT_NE(answer, std::string::npos) << output;
      EXPECT_LT(late, answer);
      continue;
    }
    std::vector<Json::Value> records;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line[0] == '{') records.push_back(ParseBody(line));
    }
    ASSERT_EQ(records.size(), 4u) << output;  // set-init-url, bob, bob's late answer, alice
    EXPECT_FALSE(records[1]["ok"].asBool());
    EXPECT_FALSE(records[1].isMember("answer"));
    EXPECT_TRUE(records[2]["late"].asBool());
    EXPECT_EQ(records[2]["command"].asString(), "other-user-info");
    EXPECT_EQ(records[2]["line"].asInt(), 2);
    EXPECT_EQ(records[2]["answer"]["email"].asString(), "bob");
    EXPECT_FALSE(records[2].isMember("ok"));
    EXPECT_EQ(records[3]["line"].asInt(), 3);
    EXPECT_TRUE(records[3]["ok"].asBool());
    EXPECT_EQ(records[3]["answer"]["email"].asString(), "alice");
  }
}

TEST(CliScript, DownloadShowsPlainProgressAndHonoursTheEventId) {
  TestEnvironment env;
  REQUIRE_SGA();
  LoopbackServer server;
  Answer file;
  file.bodySize = 300000;
  file.contentType = "application/octet-stream";
  server.SetDefaultAnswer(file);
  const std::string first = env.Root() + "first.bin";
  const std::string second = env.Root() + "second.bin";
  const std::string script = "event-id 12345\n"
                             "download " + server.Url("/doc.pdf") + " " + first + "\n"
                             "download " + server.Url("/doc.pdf") + " " + second + "\n";

  const auto [status, output] = RunScript(env, script);

  ASSERT_EQ(status, 0) << output;
  EXPECT_TRUE(sgatest::MatchesPattern(TestEnvironment::ReadFile(first)));
  EXPECT_TRUE(sgatest::MatchesPattern(TestEnvironment::ReadFile(second)));
  // Under the custom number the text is the plain file name; then 17 again.
  EXPECT_NE(output.find("event 12345, error code 0\n" + first + "\n"), std::string::npos) << output;
  EXPECT_NE(output.find("event 17, error code 0\n{\n  \"errCode\" : 0,\n  \"msg\" : \"" + second + "\"\n}\n"),
            std::string::npos)
      << output;
  // Not a terminal: whole lines, no redrawing.
  EXPECT_NE(output.find("progress: 300000 of 300000 bytes (100%)"), std::string::npos) << output;
  EXPECT_EQ(output.find('\r'), std::string::npos);
}

// Ctrl-C during a transfer of a script stops the transfer, and sga ends
// with 130 without running the next line.
TEST(CliScript, InterruptedTransferEndsTheScriptWith130) {
  TestEnvironment env;
  REQUIRE_SGA();
  LoopbackServer server;
  server.Enqueue("/stalled.bin", PausingFile(15000));  // ends early when the client goes away
  const std::string path = env.WriteFile("script.sga", "download " + server.Url("/stalled.bin") + " " + env.Root() +
                                                           "stalled.bin\nis-login\n");
  SgaProcess sga({"run", path}, false);
  ASSERT_TRUE(sga.WaitForOutput("progress: 1048576", 10s)) << sga.Output();

  sga.Interrupt();

  EXPECT_EQ(sga.WaitForExit(20s), 130) << sga.Output();
  EXPECT_NE(sga.Output().find("event 17, error code 42"), std::string::npos) << sga.Output();
  EXPECT_EQ(sga.Output().find("> is-login"), std::string::npos) << sga.Output();
}

TEST(CliScript, IniOptionPointsTheLibraryAtThatFile) {
  TestEnvironment env;
  REQUIRE_SGA();
  LoopbackServer server;
  const std::string ini =
      env.WriteFile("conf/我的.ini", "[OpenApiURL]\nHost=127.0.0.1\nPort=" + std::to_string(server.Port()) + "\n");

  const auto [status, output] = RunScript(env, "self-info\n", {"--ini", ini});

  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(RequestsTo(server, kInfoPath).size(), 1u) << output;
  // The registry file written for the library is gone again.
  EXPECT_TRUE(NoPrivateRegistryFolderLeft(env.TempFolder()));
}

TEST(CliScript, IniOptionNamingNoFileIsRefused) {
  TestEnvironment env;
  REQUIRE_SGA();

  const auto [status, output] = RunScript(env, "is-login\n", {"--ini", env.Root() + "missing.ini"});

  EXPECT_EQ(status, 2);
  EXPECT_NE(output.find("missing.ini"), std::string::npos) << output;
  EXPECT_EQ(output.find("result"), std::string::npos) << output;
}

TEST(CliScript, TmpdirOptionHoldsTheLibrarysFiles) {
  TestEnvironment env;
  REQUIRE_SGA();
  LoopbackServer server;
  Answer withCookie = Answer::Ok("{\"errCode\":0}");
  withCookie.headers.push_back({"Set-Cookie", "cli_session=abc123; Path=/"});
  server.Enqueue(kInfoPath, withCookie);
  const std::string folder = env.Root() + "private-tmp";

  const auto [status, output] = RunScript(env, InitUrlLine(server) + "self-info\n", {"--tmpdir", folder});

  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(TestEnvironment::ReadFile(folder + "/curlpost.cookie").find("cli_session"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(env.TempFolder() + "curlpost.cookie"));
}

TEST(CliOneCommand, RunsOneExportAndReportsByExitStatus) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string expected;
  };
  TestEnvironment env;
  REQUIRE_SGA();
  LoopbackServer server;
  server.SetDefaultAnswer(Answer::Ok("{\"errCode\":0,\"msg\":\"ok\"}"));
  env.WriteIni("[OpenApiURL]\nHost=127.0.0.1\nPort=" + std::to_string(server.Port()) + "\n");
  const std::vector<Case> cases = {
      {{"self-info"}, 0, "event 5, error code 0\n{\n  \"errCode\" : 0,\n  \"msg\" : \"ok\"\n}\n"},
      {{"get-self-info"}, 0, "event 5, error code 0\n"},  // the export's own name in kebab case
      {{"is-login"}, 0, "result 0, not logged in\n"},
      {{"cert-list-init"}, 0, "result 0, handle 1\n"},
      {{"cert-list-add", "9", "ORG001", "1"}, 1, "result 2300\n"},
      {{"set-init-url", "x", "7"}, 1, "result 2300\n"},
      {{"help", "sign-doc"}, 0, "SGA_SignDocForSeal, event 10"},
      {{"no-such-command"}, 2, "unknown command 'no-such-command' (help lists the commands)"},  // a wrong command line
      {{"other-user-info", "a", "b"}, 2, "usage: other-user-info EMAIL"},
      // A slip of the keyboard is answered with the command meant.
      {{"lgin", "alice", "secret", "0"}, 2, "unknown command 'lgin' (did you mean login? help lists the commands)"},
      {{"sefl-info"}, 2, "(did you mean self-info?"},
      {{"rnu", "script.sga"}, 2, "(did you mean run?"},
      {{"help", "lgout"}, 2, "no command named 'lgout' (did you mean logout?)"},
      // What lasts only as long as the process says so when the process ends with it.
      {{"set-init-url", "127.0.0.1:1", "4"}, 0, "sga: note: set-init-url: the address holds only for this process"},
      {{"event-id", "12345"}, 0, "sga: note: event-id: the number holds only for this process"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    SgaProcess sga(c.args, false);
    EXPECT_EQ(sga.WaitForExit(30s), c.status);
    EXPECT_NE(sga.Output().find(c.expected), std::string::npos) << sga.Output();
  }
}

// The shell through a pseudo-terminal: output lines end in "\r\n" there.
class CliShell : public ::testing::Test {
 protected:
  void Start(std::vector<std::string> options = {}) {
    options.push_back("shell");
    sga_ = std::make_unique<SgaProcess>(options, true);
    ASSERT_TRUE(sga_->WaitForOutput("sga> ", 10s)) << sga_->Output();
    ASSERT_TRUE(sga_->WaitUntilReadingKeys(10s));
    mark_ = sga_->Output().size();
  }
  // Types a line and waits for what it should print.
  void Command(const std::string& line, const std::string& expected, std::chrono::milliseconds deadline = 15s) {
    sga_->Type(line + "\n");
    std::size_t at = 0;
    ASSERT_TRUE(sga_->WaitForOutput(expected, deadline, mark_, &at)) << sga_->Output();
    mark_ = at;
  }
  // Waits for the next prompt.
  void Prompt() {
    std::size_t at = 0;
    ASSERT_TRUE(sga_->WaitForOutput("sga> ", 15s, mark_, &at)) << sga_->Output();
    ASSERT_TRUE(sga_->WaitUntilReadingKeys(10s));
    mark_ = at;
  }

  TestEnvironment env_;
  std::unique_ptr<SgaProcess> sga_;
  std::size_t mark_ = 0;
};

TEST_F(CliShell, CommandAtThePromptAnswersWithPrettyJson) {
  REQUIRE_SGA();
  LoopbackServer server;
  server.Enqueue(kInfoPath, Answer::Ok("{\"msg\":\"ok\",\"errCode\":0,\"account\":{\"name\":\"alice\"}}"));
  Start();

  Command(InitUrlLine(server).substr(0, InitUrlLine(server).size() - 1), "result 0\r\n");
  Prompt();
  Command("self-info",
          "event 5, error code 0\r\n"
          "{\r\n"
          "  \"account\" : \r\n"
          "  {\r\n"
          "    \"name\" : \"alice\"\r\n"
          "  },\r\n"
          "  \"errCode\" : 0,\r\n"
          "  \"msg\" : \"ok\"\r\n"
          "}\r\n");
  Prompt();
  Command("quit", "");
  EXPECT_EQ(sga_->WaitForExit(10s), 0) << sga_->Output();
}

// Tab completes command names; the history file keeps lines across
// sessions, without those that carry secrets.
TEST_F(CliShell, CompletionAndHistoryWithoutSecrets) {
  REQUIRE_SGA();
  const std::string state = env_.Root() + "state";
  ::setenv("XDG_STATE_HOME", state.c_str(), 1);
  Start();
  sga_->Type("is-lo\t");
  // The line is redrawn with the rest of the name (and a blank) after it.
  ASSERT_TRUE(sga_->WaitForOutput("gin ", 10s, mark_)) << sga_->Output();
  Command("", "result 0, not logged in\r\n");
  Prompt();
  LoopbackServer server;
  server.SetDefaultAnswer(Answer::Ok("{\"errCode\":0}"));
  const std::string route = InitUrlLine(server);
  Command(route.substr(0, route.size() - 1), "result 0\r\n");
  Prompt();
  Command("sign-hash abc \"my password\"", "event 11, error code 0\r\n");
  Prompt();
  sga_->Type("\x04");
  ASSERT_EQ(sga_->WaitForExit(10s), 0) << sga_->Output();

  const std::string history = TestEnvironment::ReadFile(state + "/sga/history");
  EXPECT_EQ(history, "is-login \n" + route);
  struct stat info {};
  ASSERT_EQ(::stat((state + "/sga/history").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A new shell recalls them with the up arrow: is-login is two back.
  Start();
  sga_->Type("\x1b[A\x1b[A");
  Command("", "result 0, not logged in\r\n");
  Prompt();
  sga_->Type("\x04");
  EXPECT_EQ(sga_->WaitForExit(10s), 0) << sga_->Output();
  ::unsetenv("XDG_STATE_HOME");
}

// Tab completes a file path where a command takes a file: the completed
// words read back as the files (a blank escaped), and a folder is completed
// up to its "/".
TEST_F(CliShell, TabCompletesFilePathsWhereACommandTakesOne) {
  REQUIRE_SGA();
  const std::string file = env_.WriteFile("docs/report one.pdf", "%PDF-1.4 a report\n");
  env_.WriteFile("docs/sub folder/inner.txt", "inner");
  const std::string docs = env_.Root() + "docs/";
  Start();

  sga_->Type("check-file " + docs + "rep\t");
  ASSERT_TRUE(sga_->WaitForOutput("ort\\ one.pdf ", 10s, mark_)) << sga_->Output();
  sga_->Type("same \"" + docs + "re\t");
  ASSERT_TRUE(sga_->WaitForOutput("port one.pdf\" ", 10s, mark_)) << sga_->Output();
  Command("", "\"passed\" : true");
  EXPECT_NE(sga_->Output().find("\"file\" : \"" + file + "\""), std::string::npos) << sga_->Output();
  Prompt();

  sga_->Type("download http://127.0.0.1:1/x " + docs + "s\t");
  ASSERT_TRUE(sga_->WaitForOutput("ub\\ folder/", 10s, mark_)) << sga_->Output();
  sga_->Type("\x15\x04");  // the line dropped, then the end of input
  EXPECT_EQ(sga_->WaitForExit(10s), 0) << sga_->Output();
}

TEST_F(CliShell, HelpListsTheCommandsWithTheirArguments) {
  REQUIRE_SGA();
  Start();

  Command("help", "  quit\r\n    end the shell");  // the last entry
  EXPECT_NE(sga_->Output().find("login USER PASSWORD TYPE:int\r\n    SGA_Login, event 2"), std::string::npos);
  EXPECT_NE(sga_->Output().find("send-file DOC_NAME PATH DOC_TYPE:int IS_REAL_SIGN:int COMMENT"), std::string::npos);
  EXPECT_NE(sga_->Output().find("cert-list-add HANDLE:int CODE TYPE:int"), std::string::npos);
  Prompt();
  sga_->Type("\x04");  // end of input
  EXPECT_EQ(sga_->WaitForExit(10s), 0) << sga_->Output();
}

TEST_F(CliShell, DownloadShowsAProgressBarRedrawnInPlace) {
  REQUIRE_SGA();
  LoopbackServer server;
  // A pause halfway, so that the bar is seen before the end.
  server.Enqueue("/signed.pdf", PausingFile(700));
  const std::string local = env_.Root() + "signed.pdf";
  Start();

  Command("download " + server.Url("/signed.pdf") + " " + local, "event 17, error code 0\r\n");

  const std::string output = sga_->Output();
  EXPECT_TRUE(std::regex_search(output, std::regex("\r\\[#{12}-{12}\\]  50%  1\\.0 MiB / 2\\.0 MiB  [0-9.]+ [KMG]?i?B/s")))
      << output;
  EXPECT_TRUE(std::regex_search(output, std::regex("\r\\[#{24}\\] 100%  2\\.0 MiB / 2\\.0 MiB")));
  EXPECT_TRUE(sgatest::MatchesPattern(TestEnvironment::ReadFile(local)));
}

TEST_F(CliShell, CtrlCStopsATransferAndDropsALineAtThePrompt) {
  REQUIRE_SGA();
  LoopbackServer server;
  server.Enqueue("/stalled.bin", PausingFile(15000));  // ends early when the client goes away
  server.Enqueue("/small.bin", Answer::Ok("small file"));
  Start();

  sga_->Type("download " + server.Url("/stalled.bin") + " " + env_.Root() + "stalled.bin\n");
  // Halfway, where the server pauses.
  ASSERT_TRUE(sga_->WaitForOutput("  50%", 10s, mark_)) << sga_->Output();
  sga_->Type("\x03");
  std::size_t at = 0;
  ASSERT_TRUE(sga_->WaitForOutput("stopping the transfer", 10s, mark_, &at)) << sga_->Output();
  ASSERT_TRUE(sga_->WaitForOutput("event 17, error code 42\r\n", 10s, at, &at)) << sga_->Output();
  mark_ = at;
  Prompt();

  // The stop request was used up: the next transfer goes through.
  Command("download " + server.Url("/small.bin") + " " + env_.Root() + "small.bin", "event 17, error code 0\r\n");
  EXPECT_EQ(TestEnvironment::ReadFile(env_.Root() + "small.bin"), "small file");
  Prompt();

  // At the prompt Ctrl-C drops what was typed: the line never runs.
  sga_->Type("self-info");
  sga_->Type("\x03");
  ASSERT_TRUE(sga_->WaitForOutput("^C\r\n", 10s, mark_, &at)) << sga_->Output();
  mark_ = at;
  Prompt();
  sga_->Type("\x04");  // end of input
  // The status of the last command (the download that went through), not
  // of the stopped one before it.
  EXPECT_EQ(sga_->WaitForExit(10s), 0) << sga_->Output();
  EXPECT_EQ(sga_->Output().find("event 5"), std::string::npos) << sga_->Output();
}

// Ctrl-C on a command that waits for its answer: the answer, when it comes,
// is that command's late answer, never the answer of the next command of
// the same event.
TEST_F(CliShell, CtrlCOnAWaitingCommandLeavesItsAnswerToIt) {
  REQUIRE_SGA();
  LoopbackServer server;
  CrossingAnswers answers(server);
  Start();
  const std::string route = InitUrlLine(server);
  Command(route.substr(0, route.size() - 1), "result 0\r\n");
  Prompt();
  sga_->Type("other-user-info bob\n");
  ASSERT_TRUE(server.WaitForRequests(1, 10s));
  sga_->Interrupt();
  Command("", "other-user-info: interrupted: stopped waiting for event 4; host 127.0.0.1:" +
                  std::to_string(server.Port()) + "; the request goes on");
  Prompt();

  answers.Watch(sga_.get(), "late answer of other-user-info: event 4");
  Command("other-user-info alice", "\"email\" : \"alice\"");
  answers.Stop();
  const std::string output = sga_->Output();
  const std::size_t late = output.find("late answer of other-user-info: event 4, error code 0\r\n{\r\n  \"email\" : \"bob\"");
  const std::size_t answer = output.find("event 4, error code 0\r\n{\r\n  \"email\" : \"alice\"");
  ASSERT_NE(late, std::string::npos) << output;
  ASSERT_NE(answer, std::string::npos) << output;
  EXPECT_LT(late, answer);
  Prompt();
  sga_->Type("\x04");
  EXPECT_EQ(sga_->WaitForExit(10s), 0) << sga_->Output();
}

}  // namespace
