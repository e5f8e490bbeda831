// The table sga run --summary prints at the end of a script: one row per
// command that ran.
#pragma once

#include <string>
#include <vector>

namespace sgacli {

struct Step {
  int line = 0;
  std::string command;        // the command's name as the line gave it
  std::string event = "-";    // event number of the answer
  std::string code = "-";     // error code of the answer
  std::string result = "-";   // errCode of the answer, or the export's result
  bool ok = true;
  bool ignored = false;       // failed on a "-" line, so the script went on
  std::string note;           // what was captured or checked, or why it failed
};

// The table, ending in a line that counts the steps; stoppedAtLine > 0 says
// the script stopped there and its later lines did not run.
std::string FormatSummary(const std::string& scriptName, const std::vector<Step>& steps, int stoppedAtLine);

}  // namespace sgacli
