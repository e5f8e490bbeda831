// The hygiene of kept connections. The HTTP library reuses an idle connection
// that has unread bytes waiting (a second, unsolicited answer, or a 408 sent
// just before the server closed it), and the next request would then take
// those bytes for its own answer. So the loop notes which socket each kept
// connection has when a transfer ends, and just before a request goes out
// on a reused connection (the pre-request function, after the connection is
// chosen and before a byte is sent) the socket is checked: one with
// something to read, or closed by the peer, is not used. The transfer is
// then stopped, the connection closed, and the request made again on another
// one; nothing was sent, so the server never sees it twice.
#pragma once

#include <curl/curl.h>

#include <string>
#include <unordered_map>

#include "platform/platform.h"
#include "transport/curl/redirect_guard.h"
#include "transport/curl/server_check.h"

namespace sga {

class IdleConnections {
public:
    // A transfer has ended on handle; its connection, if kept, is now idle.
    void NoteEnded(CURL* handle);
    // The library closes socket: its connection is gone.
    void NoteClosed(platform::SocketHandle socket);
    // Whether the reused connection named by the pre-request function's
    // addresses may carry a request.
    bool Clean(const char* remoteAddress, long remotePort, long localPort) const;
    // After fork(): forgets everything (the sockets are the parent's).
    void Clear();

private:
    static std::string Key(const char* remoteAddress, long remotePort, long localPort);
    std::unordered_map<std::string, platform::SocketHandle> byAddress_;
    std::unordered_map<platform::SocketHandle, std::string> bySocket_;
};

// The pre-request check of one transfer: whether the connection it is about
// to use is new to it or reused, and whether a reused one is clean; and for
// a write, that its request goes out once. The HTTP library sends a request
// again on a fresh connection when a reused one died before any answer came,
// though the server may have acted on it: for a write that second send is
// refused (a second send with no answer head between is that resend; a
// followed redirect comes after the head that asked for it).
struct ConnectionCheck {
    const IdleConnections* idle = nullptr;
    // Where the platform judges servers itself, that judgement follows.
    ServerCheck* server = nullptr;
    const RedirectGuard* heads = nullptr;
    bool write = false;
    CURL* handle = nullptr;
    long connectsSeen = 0;      // new connections the transfer had made at the last check
    bool refusedDirty = false;  // a dirty connection stopped the transfer
    bool requestSent = false;   // a request of the attempt may have reached the server
    long headsAtSend = 0;       // answer heads seen when it was let go
    bool refusedResend = false; // a write's resend stopped the transfer
};

// Installs the check (and the server's, when it has one) as the handle's
// pre-request function (with the
// handle's FORBID_REUSE set at once when a connection is refused, so the
// library closes it).
CURLcode InstallConnectionCheck(CURL* handle, ConnectionCheck* check);

}  // namespace sga
