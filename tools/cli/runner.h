// Running commands: one line at a time from a script, the interactive
// shell, or the command line.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <json/json.h>

#include "arguments.h"
#include "summary.h"

namespace sgacli {

struct RunOptions {
  std::chrono::milliseconds timeout{30000};
  bool keepGoing = false;  // a script goes on after a failure
  bool summary = false;    // sga run prints a table of its steps at the end
  Variables variables;     // --var NAME=VALUE
};

class Runner {
 public:
  enum class Status { Ok, Failed, Interrupted, Quit };

  explicit Runner(RunOptions options);

  // Runs one command, words[0] naming it. Prints what it did.
  Status Execute(const std::vector<Word>& words);

  // sga run FILE: returns the exit status (0 when every command succeeded).
  int RunScript(std::FILE* in, const std::string& name);
  // sga shell: reads commands from standard input until quit, end of input
  // or Ctrl-C at the prompt.
  int RunShell();
  // sga COMMAND ARGS...
  int RunOne(const std::vector<std::string>& argv);

 private:
  Status Fail(const std::string& message);
  Status Let(const std::vector<Word>& words);
  Status CheckFileCommand(const std::vector<Word>& words);
  // What later let lines read: the last answer, or nothing after a command
  // that got none.
  void SetAnswer(const Json::Value& answer);
  void ClearAnswer();

  RunOptions options_;
  std::string location_;   // "FILE:LINE: " in front of messages of a script
  int pendingCustomEvent_ = 0;  // set by event-id, taken by download and seal-url
  bool terminal_ = false;       // standard output is a terminal
  Variables variables_;         // set by let and --var, used as ${NAME}
  Json::Value lastAnswer_;
  bool haveAnswer_ = false;
  Step step_;                   // the row of the command Execute ran last
};

// The command list as help prints it.
std::string CommandListText();

}  // namespace sgacli
