#include <windows.h>

#include <stdexcept>

#include "support/sockets.h"

namespace sgatest::net {

namespace {

// Winsock is started once, before the first test server.
struct WinsockStart {
  WinsockStart() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
  }
};

void EnsureStarted() { static WinsockStart started; }

void NoInherit(SOCKET s) { SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0); }

void SetNonBlocking(SOCKET s) {
  u_long on = 1;
  ioctlsocket(s, FIONBIO, &on);
}

}  // namespace

int OpenTcp(bool nonBlocking) {
  EnsureStarted();
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return -1;
  NoInherit(s);
  if (nonBlocking) SetNonBlocking(s);
  return static_cast<int>(s);
}

int Accept(int listener) {
  const SOCKET s = ::accept(static_cast<SOCKET>(listener), nullptr, nullptr);
  if (s == INVALID_SOCKET) return -1;
  NoInherit(s);
  SetNonBlocking(s);
  return static_cast<int>(s);
}

void Close(int fd) { ::closesocket(static_cast<SOCKET>(fd)); }
void ShutdownBoth(int fd) { ::shutdown(static_cast<SOCKET>(fd), SD_BOTH); }
void ShutdownWrite(int fd) { ::shutdown(static_cast<SOCKET>(fd), SD_SEND); }

int Poll(pollfd* fds, std::size_t count, int timeoutMs) {
  return ::WSAPoll(fds, static_cast<ULONG>(count), timeoutMs);
}

// WSAPoll reports a peer's close as readable (a read then returns 0).
short PeerGoneEvents() { return POLLIN; }

bool LastWouldBlock() { return WSAGetLastError() == WSAEWOULDBLOCK; }
bool LastInterrupted() { return WSAGetLastError() == WSAEINTR; }

long Receive(int fd, char* data, std::size_t size) {
  return ::recv(static_cast<SOCKET>(fd), data, static_cast<int>(size), 0);
}

long Send(int fd, const char* data, std::size_t size) {
  return ::send(static_cast<SOCKET>(fd), data, static_cast<int>(size), 0);
}

// Wine's shutdown leaves a thread waiting on the socket asleep, so a stop
// waits for this: short, and still longer than a test's pauses between
// requests on a kept connection.
int IdleConnectionSeconds() { return 1; }

void BlockBrokenPipeSignal() {}

// Windows has no pipe that WSAPoll can wait on: a connected loopback pair.
bool MakeWakePair(int fds[2]) {
  const int listener = OpenTcp(false);
  if (listener < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  const SOCKET l = static_cast<SOCKET>(listener);
  bool ok = ::bind(l, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(l, 1) == 0 &&
            ::getsockname(l, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
  const int writer = ok ? OpenTcp(false) : -1;
  ok = writer >= 0 && ::connect(static_cast<SOCKET>(writer), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  const int reader = ok ? Accept(listener) : -1;
  Close(listener);
  if (reader < 0) {
    if (writer >= 0) Close(writer);
    return false;
  }
  fds[0] = reader;
  fds[1] = writer;
  return true;
}

void Wake(int writeEnd) {
  const char c = 1;
  ::send(static_cast<SOCKET>(writeEnd), &c, 1, 0);
}

// Windows cannot list a process's sockets; socket handles are small
// multiples of four, so each candidate is asked whether it is one.
void ForEachSocket(const std::function<bool(int)>& fn) {
  for (int fd = 4; fd < 0x4000; fd += 4) {
    int type = 0;
    int len = sizeof type;
    if (::getsockopt(static_cast<SOCKET>(fd), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &len) != 0) {
      continue;
    }
    if (!fn(fd)) return;
  }
}

}  // namespace sgatest::net
