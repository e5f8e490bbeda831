// Sockets of the HTTP library on Windows: opened not inheritable, checked for
// input while idle. Windows has no per-process table of descriptors that the
// library could run out of; the transport's budget comes from DescriptorLimit.

#include <winsock2.h>
#include <windows.h>

#include "platform/platform.h"

namespace sga::platform {

SocketHandle OpenSocket(int family, int type, int protocol) {
    const SOCKET socket = WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    return socket == INVALID_SOCKET ? kNoSocket : static_cast<SocketHandle>(socket);
}

void CloseSocket(SocketHandle socket) {
    if (socket != kNoSocket) closesocket(static_cast<SOCKET>(socket));
}

bool SocketHasInput(SocketHandle socket) {
    WSAPOLLFD entry{};
    entry.fd = static_cast<SOCKET>(socket);
    entry.events = POLLRDNORM;
    // Data, an end of stream or a reset: none of them leaves the connection
    // fit for another request.
    return WSAPoll(&entry, 1, 0) != 0;
}

// The count exists only on newer systems (SIO_TCP_INFO); without it a write
// whose kept connection died is never sent again, which is the safe side.
bool SocketBytesAcknowledged(SocketHandle, std::uint64_t*) { return false; }

std::size_t OpenDescriptorCount() { return 0; }

}  // namespace sga::platform
