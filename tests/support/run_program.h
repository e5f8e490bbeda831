// Runs a program of the build to its end and collects what it prints.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace sgatest {

struct ProgramRun {
    int status = -1;     // exit status; -1 when killed or out of time
    std::string output;  // standard output and error together
};

// Runs argv (argv[0] is the program's path) with standard input from
// /dev/null until it ends or the deadline passes, when it is killed (with
// its whole process group when ownGroup is set, for programs that start
// others).
ProgramRun RunProgram(std::vector<std::string> argv, std::chrono::milliseconds deadline, bool ownGroup = false);

}  // namespace sgatest
