// Sockets of the HTTP library: opened close-on-exec, checked for input while
// idle, and counted with the other descriptors of the process.

#include <dirent.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>

#include "platform/platform.h"

namespace sga::platform {

SocketHandle OpenSocket(int family, int type, int protocol) {
    // An application that runs another program must not hand it the
    // library's connections.
    const int socket = ::socket(family, type | SOCK_CLOEXEC, protocol);
    return socket < 0 ? kNoSocket : socket;
}

void CloseSocket(SocketHandle socket) {
    if (socket >= 0) ::close(static_cast<int>(socket));
}

bool SocketHasInput(SocketHandle socket) {
    pollfd entry{static_cast<int>(socket), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    // Data, an end of stream or a reset: none of them leaves the connection
    // fit for another request.
    return ready != 0;
}

bool SocketBytesAcknowledged(SocketHandle socket, std::uint64_t* bytes) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(static_cast<int>(socket), IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return false;
    // Kernels before 4.1 end the record before the count.
    if (length < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked) return false;
    *bytes = info.tcpi_bytes_acked;
    return true;
}

std::size_t OpenDescriptorCount() {
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) return 0;
    std::size_t count = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(folder);
    // The listing's own descriptor is not the process's.
    return count > 0 ? count - 1 : 0;
}

}  // namespace sga::platform
