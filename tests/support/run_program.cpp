/*
 * Forks and executes a program with its output and error on one pipe, reads that pipe until it
 * closes or the deadline passes, then reaps the child, killing it if it has not ended.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "support/wait.h"

namespace sgatest {

ProgramRun RunProgram(std::vector<std::string> argv, std::chrono::milliseconds deadline, bool ownGroup) {
    std::vector<char*> raw;
    for (std::string& arg : argv) raw.push_back(arg.data());
    raw.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return ProgramRun();
    const int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (ownGroup) ::setpgid(0, 0);
        ::dup2(devnull, 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    // Parent and child both set the group, so it exists whichever runs first; the kill of -pid
    // below depends on it.
    if (ownGroup) ::setpgid(pid, pid);
    ::close(out[1]);
    ::close(devnull);
    ProgramRun run;
    const auto end = std::chrono::steady_clock::now() + deadline;
    auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    };
    for (;;) {
        if (left().count() <= 0) break;
        pollfd entry{out[0], POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline test, which alone decides
        // whether to give up.
        if (::poll(&entry, 1, static_cast<int>(left().count())) <= 0) continue;
        char chunk[4096];
        const ssize_t n = ::read(out[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        run.output.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    // Its output ends a moment before the program does.
    int status = 0;
    // Allows at least a second for the exit: with 200 ms left the limit is 1000 ms, with 3000 ms
    // left it stays 3000.
    const bool ended = WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
                                 std::max(left(), std::chrono::milliseconds(1000)));
    if (!ended) {
        ::kill(ownGroup ? -pid : pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return run;
    }
    // 127 can also mean that execv failed in the child.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace sgatest
