// The connections of the loop's transfers, by socket, and the check made just
// before a request goes out on one (the pre-request function, after the
// connection is chosen and before a byte is sent).
//
// The HTTP library reuses an idle connection that has unread bytes waiting (a
// second, unsolicited answer, or a 408 sent just before the server closed
// it), and the next request would then take those bytes for its own answer.
// So a request about to go out on a kept connection looks at its socket
// first: one with something to read, or closed by the peer, is not used. The
// transfer is then stopped, the connection closed, and the request made again
// on another one; nothing was sent, so the server never sees it twice.
//
// A write's request that goes out on a kept connection notes how many bytes
// the peer had acknowledged on it. Should the connection die before any
// answer (a gateway closing it as idle while the request was on its way),
// the HTTP library sends the request again on a fresh one; that resend is
// let go only when the peer acknowledged none of the request's bytes, so
// that no program behind it can have read the request.
//
// A connection is known by the socket the loop opened for it and, once a
// request has gone out on it, by its addresses (local and remote port and the
// remote address, as the pre-request function names them), which lead from
// the pre-request function to the socket without asking the HTTP library.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/platform.h"
#include "transport/curl/redirect_guard.h"
#include "transport/curl/server_check.h"

namespace sga {

struct ConnectionCheck;

struct ConnectionKey {
    std::uint32_t ports = 0;  // local << 16 | remote
    std::string address;      // remote
};

class ConnectionTable {
public:
    struct Entry {
        platform::SocketHandle socket = platform::kNoSocket;
        bool inPoller = false;  // the poller watches it
        bool keyed = false;
        ConnectionKey key;
        // The attempt whose write went out on it last, while it runs.
        ConnectionCheck* write = nullptr;
    };

    // The loop opened socket.
    Entry* Opened(platform::SocketHandle socket);
    // The HTTP library closes it.
    void Closed(platform::SocketHandle socket);
    Entry* Find(platform::SocketHandle socket);
    Entry* Find(const ConnectionKey& key);
    // The connection of entry has these addresses.
    void Key(Entry* entry, const ConnectionKey& key);
    std::size_t Size() const { return bySocket_.size(); }
    // Distinct servers (remote address and port) the keyed connections go to.
    std::size_t Servers() const { return servers_.size(); }
    // After fork(): forgets everything (the sockets are the parent's).
    void Clear();
    // Every socket the table holds.
    template <class F>
    void ForEachSocket(F f) const {
        for (const auto& entry : bySocket_) f(entry.first);
    }

private:
    void Unkey(Entry* entry);
    static std::string ServerOf(const ConnectionKey& key);

    std::unordered_map<platform::SocketHandle, Entry> bySocket_;
    std::unordered_map<std::uint32_t, Entry*> byPorts_;  // the address is compared on a match
    std::unordered_map<std::string, std::size_t> servers_;
};

// The pre-request check of one transfer's attempt.
struct ConnectionCheck {
    ConnectionTable* table = nullptr;
    // Where the platform judges servers itself, each new connection is judged.
    ServerCheck* server = nullptr;
    // Writes: a second send within the attempt (the HTTP library's own
    // resend on a fresh connection, after a kept one died before any answer
    // came) is refused, since the server may have acted on the first. A
    // second send with an answer head between is a followed redirect.
    const RedirectGuard* heads = nullptr;
    bool write = false;
    bool traced = false;
    CURL* handle = nullptr;

    long connectsSeen = 0;      // new connections the transfer had made at the last check
    bool refusedDirty = false;  // a dirty connection stopped the transfer
    bool requestSent = false;   // a request of the attempt may have reached the server
    long headsAtSend = 0;       // answer heads seen when it was let go
    bool refusedResend = false; // a write's resend stopped the transfer
    bool keyed = false;         // key names the connection of the last request
    ConnectionKey key;
    // A write on a kept connection: the connection, and the bytes the peer
    // had acknowledged on it when the request went out.
    platform::SocketHandle writeSocket = platform::kNoSocket;
    std::uint64_t ackedAtSend = 0;
    bool unreadClose = false;   // it closed with none of the request acknowledged

    ConnectionCheck() = default;
    ConnectionCheck(const ConnectionCheck&) = delete;
    ConnectionCheck& operator=(const ConnectionCheck&) = delete;
    ~ConnectionCheck() { Detach(); }

    // For a new attempt.
    void Reset(CURL* attemptHandle);
    // The attempt is over: its connection no longer reports to it.
    void Detach();
    // The connection of the write closes; its socket is still open.
    void Closing(platform::SocketHandle socket);
};

// The pre-request function (the template's); its data is the attempt's check.
int BeforeRequest(void* check, char* remoteAddress, char* localAddress, int remotePort, int localPort);

}  // namespace sga
