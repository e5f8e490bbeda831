// Running commands: one line at a time from a script, the interactive
// shell, or the command line.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <json/json.h>

#include "answer.h"
#include "arguments.h"
#include "mailbox.h"
#include "summary.h"
#include "trace_watch.h"

namespace sgacli {

// Exit statuses of sga.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;       // a command failed
constexpr int kExitUsage = 2;        // the command line is wrong
constexpr int kExitInterrupted = 130;  // Ctrl-C, as a shell reports SIGINT

struct RunOptions {
  std::chrono::milliseconds timeout{30000};
  bool json = false;       // one JSON object per command result on stdout
  bool keepGoing = false;  // a script goes on after a failure
  bool summary = false;    // sga run prints a table of its steps at the end
  Variables variables;     // --var NAME=VALUE
  std::FILE* messages = nullptr;  // sga's messages for a person (standard error when null)
  TraceWatch* trace = nullptr;    // the library's trace, read for the hosts of failures
};

class Runner {
 public:
  // BadCommand: the words name no command or do not fit it (a usage error
  // on the command line, a failed step in a script).
  enum class Status { Ok, Failed, BadCommand, Interrupted, Quit };

  explicit Runner(RunOptions options);

  // Runs one command, words[0] naming it. Prints what it did: as text on
  // standard output, or as one JSON object there with --json.
  Status Execute(const std::vector<Word>& words);

  // sga run FILE: returns the exit status.
  int RunScript(std::FILE* in, const std::string& name);
  // sga shell: reads commands from standard input until quit or end of
  // input; on a terminal with line editing, history and completion. Returns
  // the exit status of the last command.
  int RunShell();
  // sga COMMAND ARGS...
  int RunOne(const std::vector<std::string>& argv);

 private:
  Status Execute(const std::vector<Word>& words, int line);
  Status ExecuteCommand(const std::vector<Word>& words);
  Status Fail(const std::string& message);
  Status BadCommand(const std::string& message);
  // A line that does not split into words (an open quote, an unknown
  // variable): a failed step with its own result object.
  Status FailUnsplit(const std::string& command, const std::string& error, int line);
  // Text for a person: standard output, or nothing with --json.
  void Show(const std::string& text);
  // The JSON object of one outcome (an answer or a late answer).
  static Json::Value OutcomeRecord(const Outcome& outcome, const ShownAnswer& shown);
  // An answer to a command that stopped waiting, shown as that command's.
  void ShowLate(const Outcome& outcome);
  // The late answers that came while no command waited.
  void ShowLateAnswers();
  void Emit(const Json::Value& record);
  Status Let(const std::vector<Word>& words);
  Status CheckFileCommand(const std::vector<Word>& words);
  // What later let lines read: the last answer, or nothing after a command
  // that got none.
  void SetAnswer(const Json::Value& answer);
  void ClearAnswer();

  RunOptions options_;
  std::string location_;   // "FILE:LINE: " in front of messages of a script
  int pendingCustomEvent_ = 0;  // set by event-id, taken by download and seal-url
  int line_ = 0;                // the script line of the command running (0: none)
  bool oneShot_ = false;        // sga COMMAND ARGS...
  // The commands whose requests were not answered while they waited: their
  // answers are shown as theirs when they come.
  struct Issued {
    std::string command;
    int line = 0;
  };
  std::map<std::uint64_t, Issued> issued_;
  std::uint64_t lastTicket_ = 0;
  bool terminal_ = false;       // standard output is a terminal
  Variables variables_;         // set by let and --var, used as ${NAME}
  Json::Value lastAnswer_;
  bool haveAnswer_ = false;
  Step step_;                   // the row of the command Execute ran last
  Json::Value record_;          // --json: what the command's object says
};

// The command list as help prints it.
std::string CommandListText();

}  // namespace sgacli
