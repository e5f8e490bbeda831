/*
 * Starts child processes and collects how they end, picks loopback ports, and reads or writes
 * whole files. Process runs a child in the background with its output in files and learns of its
 * end by polling; RunToEnd stays with its child and gathers the output through a pipe. Both start
 * the child through Spawn and reap it with waitpid, after which its pid must not be used again.
 */
#include "field_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

extern char** environ;

namespace field {

namespace {

using Clock = std::chrono::steady_clock;

// The child's environment, made before fork (nothing is allocated after it).
std::vector<std::string> MakeEnvironment(const EnvChange& change) {
    std::vector<std::string> out;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        // A name that is to be set is dropped here too, or the child would get it twice. A name in
        // both lists ends up set.
        bool drop = false;
        for (const auto& unset : change.unset) drop = drop || unset == name;
        for (const auto& set : change.set) drop = drop || set.first == name;
        if (!drop) out.push_back(text);
    }
    for (const auto& set : change.set) out.push_back(set.first + "=" + set.second);
    return out;
}

// The pointers lead into texts, which must outlive them unchanged; execve needs the closing null.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// fork and exec with standard input from /dev/null and the given descriptors
// as standard output and error; -1 when fork fails.
pid_t Spawn(const std::vector<std::string>& argv, const EnvChange& env, int outFd, int errFd) {
    std::vector<std::string> args = argv;
    std::vector<std::string> vars = MakeEnvironment(env);
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(vars);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // The child ends with this process, also when this one is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died between fork and prctl, the signal would never come; a changed parent id
    // shows this.
    if (::getppid() != parent) ::_exit(126);
    const int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, 0);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    ::execve(argp[0], argp.data(), envp.data());
    ::_exit(127);
}

int OpenAppend(const std::string& path) {
    // O_APPEND keeps what earlier children wrote. O_CLOEXEC closes this descriptor at execve,
    // while the copies dup2 makes on 1 and 2 stay open.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

// An exit with 3 gives 3, death by SIGKILL gives -1. A program that could not be executed shows up
// as 127, from Spawn.
int ExitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

bool Process::Start(const std::vector<std::string>& argv, const EnvChange& env, const std::string& outPath,
                    const std::string& errPath, std::string* error) {
    const int outFd = OpenAppend(outPath);
    const int errFd = OpenAppend(errPath);
    if (outFd < 0 || errFd < 0) {
        *error = "cannot open " + (outFd < 0 ? outPath : errPath) + ": " + std::strerror(errno);
        if (outFd >= 0) ::close(outFd);
        if (errFd >= 0) ::close(errFd);
        return false;
    }
    // pid_ is overwritten, so an earlier child must have ended or been stopped before.
    pid_ = Spawn(argv, env, outFd, errFd);
    ::close(outFd);
    ::close(errFd);
    if (pid_ < 0) {
        *error = std::string("fork failed: ") + std::strerror(errno);
        return false;
    }
    status_ = -1;
    return true;
}

bool Process::Running() {
    if (pid_ < 0) return false;
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == 0) return true;
    // This call has reaped the child, so its status is kept for Wait and pid_ is cleared; the
    // system may give the number to another process.
    if (done == pid_) status_ = ExitStatus(status);
    pid_ = -1;
    return false;
}

int Process::Wait(std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    while (Running()) {
        if (Clock::now() >= end) {
            // With no grace, SIGKILL follows SIGTERM at once if the child is still there.
            Stop(std::chrono::milliseconds(0));
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
}

void Process::Stop(std::chrono::milliseconds grace) {
    if (!Running()) return;
    ::kill(pid_, SIGTERM);
    const auto end = Clock::now() + grace;
    while (Running()) {
        if (Clock::now() >= end) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int RunToEnd(const std::vector<std::string>& argv, const EnvChange& env, std::chrono::milliseconds deadline,
             std::string* out, const std::string& errPath) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    const int errFd = OpenAppend(errPath);
    // Without an error file, standard error joins the output in the pipe. The write end must then
    // be closed here, or read would never report the end of the output.
    const pid_t pid = Spawn(argv, env, pipeFds[1], errFd < 0 ? pipeFds[1] : errFd);
    ::close(pipeFds[1]);
    if (errFd >= 0) ::close(errFd);
    if (pid < 0) {
        ::close(pipeFds[0]);
        return -1;
    }
    const auto end = Clock::now() + deadline;
    bool killed = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        pollfd entry{pipeFds[0], POLLIN, 0};
        // On a time-out or a signal the loop starts over, and the time left decides whether to go
        // on.
        if (::poll(&entry, 1, static_cast<int>(left)) <= 0) continue;
        char chunk[4096];
        const ssize_t n = ::read(pipeFds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // 0 means that no process holds the write end any more.
        if (n <= 0) break;
        out->append(chunk, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return killed ? -1 : ExitStatus(status);
}

namespace {

// Binds 127.0.0.1:port (0: one the system picks) and closes; the port, or -1.
int BindAndClose(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t length = sizeof address;
    // Stays -1 when the port is taken or its number cannot be read back.
    int bound = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        bound = ntohs(address.sin_port);
    ::close(fd);
    return bound;
}

}  // namespace

int PickPort() { return BindAndClose(0); }

int PickUnusedPort() {
    int low = 0;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low;
    std::random_device random;
    // low stays 0 when the file cannot be read, and the loop is skipped. With low at 32768 the
    // remainder is 0 to 22767, so ports 10000 to 32767 are tried, up to 100 times.
    for (int attempt = 0; low > 10100 && attempt < 100; ++attempt) {
        const int port = BindAndClose(10000 + static_cast<int>(random() % static_cast<unsigned>(low - 10000)));
        if (port > 0) return port;
    }
    return PickPort();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // With a missing or empty file nothing is inserted and text stays empty.
    text << in.rdbuf();
    return text.str();
}

bool WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return static_cast<bool>(out);
}

}  // namespace field
