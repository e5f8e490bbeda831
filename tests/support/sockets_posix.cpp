#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "support/sockets.h"

namespace sgatest::net {

int OpenTcp(bool nonBlocking) {
  return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
}

int Accept(int listener) { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK); }

void Close(int fd) { ::close(fd); }
void ShutdownBoth(int fd) { ::shutdown(fd, SHUT_RDWR); }
void ShutdownWrite(int fd) { ::shutdown(fd, SHUT_WR); }

int Poll(pollfd* fds, std::size_t count, int timeoutMs) { return ::poll(fds, count, timeoutMs); }
short PeerGoneEvents() { return POLLRDHUP; }

bool LastWouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }
bool LastInterrupted() { return errno == EINTR; }

long Receive(int fd, char* data, std::size_t size) { return ::recv(fd, data, size, 0); }
long Send(int fd, const char* data, std::size_t size) { return ::send(fd, data, size, MSG_NOSIGNAL); }

int IdleConnectionSeconds() { return 5; }  // cpp-httplib's own

void BlockBrokenPipeSignal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool MakeWakePair(int fds[2]) { return ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0; }

void Wake(int writeEnd) {
  char c = 1;
  ssize_t r = ::write(writeEnd, &c, 1);
  (void)r;
}

// Every open descriptor of this process (the caller keeps the sockets).
void ForEachSocket(const std::function<bool(int)>& fn) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return;
  while (dirent* e = ::readdir(dir)) {
    char* end = nullptr;
    long fd = std::strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end != '\0' || fd == ::dirfd(dir)) continue;
    // The caller asks each descriptor for its addresses, which only a
    // socket has (ThreadSanitizer takes an fstat here for a race with the
    // server's own closing of its connections).
    if (!fn(static_cast<int>(fd))) break;
  }
  ::closedir(dir);
}

}  // namespace sgatest::net
