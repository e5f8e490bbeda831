// Programs the field stage starts: the simulator, the gateways and proxies,
// and the application runs. Each is a child of this process that gets
// SIGTERM when this process ends, however it ends, so nothing is left
// listening after a run.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace field {

// Changes to this process's environment for a child: names removed, then
// names set.
struct EnvChange {
    std::vector<std::string> unset;
    std::vector<std::pair<std::string, std::string>> set;
};

class Process {
public:
    Process() = default;
    ~Process() { Stop(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts argv (argv[0] a path) with standard input from /dev/null and
    // standard output and error appended to the files named (created when
    // missing). False, with the reason in error, when it cannot start.
    bool Start(const std::vector<std::string>& argv, const EnvChange& env, const std::string& outPath,
               const std::string& errPath, std::string* error);
    bool Running();
    // Waits until it ends; its exit status, or -1 when it was killed by a
    // signal or the deadline passed first (it is then killed).
    int Wait(std::chrono::milliseconds deadline);
    // SIGTERM, up to grace for it to end, then SIGKILL.
    void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(5000));

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// Runs argv to its end (or the deadline) and returns its exit status, -1 when
// killed; standard output goes to out, standard error to errPath.
int RunToEnd(const std::vector<std::string>& argv, const EnvChange& env, std::chrono::milliseconds deadline,
             std::string* out, const std::string& errPath);

// A 127.0.0.1 port that was free a moment ago: bound to port 0, read, closed.
// A program given it may still find it taken and is then started again.
int PickPort();
// A free 127.0.0.1 port below the range the system hands out, so that no
// other program's bind to port 0 takes it while the stage counts on nothing
// listening there; PickPort's when that range is unknown.
int PickUnusedPort();

// The whole content of a file ("" when missing).
std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& content);

}  // namespace field
