// Where the shell's lines come from: a terminal, with line editing
// (libedit), history and completion of command names, or any other input,
// read plainly. Both watch for Ctrl-C.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace sgacli {

class LineSource {
 public:
  enum class Result { Line, End, Interrupted };

  virtual ~LineSource() = default;
  // The next line without its line break; Interrupted when Ctrl-C dropped
  // the line being typed.
  virtual Result Next(std::string* line) = 0;
  // A line the shell ran (command is its first word): kept for the up
  // arrow, and written to the history file unless the command carries a
  // secret.
  virtual void Remember(const std::string& line, const std::string& command) = 0;
};

// Line editing when standard input is a terminal (prompt "sga> " on
// promptTo, the line editor's own messages on errorsTo), plain reading
// otherwise.
std::unique_ptr<LineSource> OpenLineSource(std::FILE* promptTo, std::FILE* errorsTo);

// $XDG_STATE_HOME/sga/history, or ~/.local/state/sga/history; empty when
// neither can be named.
std::string HistoryFilePath();

}  // namespace sgacli
