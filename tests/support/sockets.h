// The socket calls of the test servers, the same on Linux and Windows.
// Sockets are plain ints (Windows' socket handles are small numbers too).
#pragma once

#include <cstddef>
#include <functional>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#endif

namespace sgatest::net {

// A TCP socket, close-on-exec (not inherited), optionally non-blocking; -1 on failure.
int OpenTcp(bool nonBlocking);
// Accepts a connection, non-blocking and not inherited like the listener; -1 when none.
int Accept(int listener);
void Close(int fd);
void ShutdownBoth(int fd);
void ShutdownWrite(int fd);
// poll(2) or WSAPoll; -1 on failure.
int Poll(pollfd* fds, std::size_t count, int timeoutMs);
// The events that show a peer has gone (POLLRDHUP where the system has it).
short PeerGoneEvents();
// Whether the last failed call would have blocked, or was interrupted.
bool LastWouldBlock();
bool LastInterrupted();
long Receive(int fd, char* data, std::size_t size);
// Sends without raising SIGPIPE.
long Send(int fd, const char* data, std::size_t size);

// How long the test server keeps an idle connection open. A server that
// stops shuts its connections so that their threads end at once; where the
// system's shutdown does not wake a thread waiting on the socket (Wine),
// that thread ends only when this time is up.
int IdleConnectionSeconds();

// Keeps a peer that goes away mid-answer from killing the process through
// SIGPIPE on this thread (Windows has no such signal).
void BlockBrokenPipeSignal();

// Two connected sockets: writing a byte to [1] makes [0] readable.
bool MakeWakePair(int fds[2]);
void Wake(int writeEnd);

// Calls fn(fd) for every socket of this process (on Linux every open
// descriptor: the caller's address query skips the others) until fn
// returns false.
void ForEachSocket(const std::function<bool(int)>& fn);

}  // namespace sgatest::net
