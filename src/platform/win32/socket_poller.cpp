// Socket readiness on Windows: WSAPoll over the watched sockets, woken by a
// datagram on a loopback socket pair of its own.

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

namespace sga::platform {

namespace {

class WsaPoller final : public SocketPoller {
public:
    WsaPoller(SOCKET receiver, SOCKET sender) : receiver_(receiver), sender_(sender) {
        WSAPOLLFD wake{};
        wake.fd = receiver_;
        wake.events = POLLRDNORM;
        entries_.push_back(wake);
    }
    ~WsaPoller() override {
        if (receiver_ != INVALID_SOCKET) closesocket(receiver_);
        if (sender_ != INVALID_SOCKET) closesocket(sender_);
    }

    // A wait in progress polls a copy of the set taken when it began: it
    // sees a change that only takes events away, and sockets it already
    // watches for what they are watched for now.
    bool Watch(SocketHandle socket, bool read, bool write, bool) override {
        const SOCKET s = static_cast<SOCKET>(socket);
        const SHORT events = static_cast<SHORT>((read ? POLLRDNORM : 0) | (write ? POLLWRNORM : 0));
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = index_.find(s);
        if (found != index_.end()) {
            WSAPOLLFD& entry = entries_[found->second];
            const bool widened = (events & ~entry.events) != 0;
            entry.events = events;
            return !(waiting_ && widened && !polledHas(s, events));
        }
        WSAPOLLFD entry{};
        entry.fd = s;
        entry.events = events;
        entries_.push_back(entry);
        index_[s] = entries_.size() - 1;
        return !waiting_;
    }

    void Forget(SocketHandle socket) override {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = index_.find(static_cast<SOCKET>(socket));
        if (found == index_.end()) return;
        const std::size_t at = found->second;
        index_.erase(found);
        // The last entry takes the freed place; the wake socket stays first.
        if (at + 1 != entries_.size()) {
            entries_[at] = entries_.back();
            index_[entries_[at].fd] = at;
        }
        entries_.pop_back();
    }

    void Closed(SocketHandle socket) override { Forget(socket); }

    bool FirstStepAtOnce() const override { return false; }

    bool Wait(int timeoutMillis, std::vector<SocketEvent>* events) override {
        events->clear();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            polled_ = entries_;
            waiting_ = true;
        }
        for (WSAPOLLFD& entry : polled_) entry.revents = 0;
        const int count = WSAPoll(polled_.data(), static_cast<ULONG>(polled_.size()), timeoutMillis);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            waiting_ = false;
        }
        if (count == SOCKET_ERROR) return WSAGetLastError() == WSAEINTR;
        if (count == 0) return true;
        if (polled_[0].revents != 0) {
            char drain[64];
            while (recv(receiver_, drain, sizeof drain, 0) > 0) {
            }
        }
        for (std::size_t i = 1; i < polled_.size(); ++i) {
            const SHORT what = polled_[i].revents;
            if (what == 0) continue;
            // A peer that closed is read to its end, as any answer is: a
            // hang-up is no error of its own.
            events->push_back({static_cast<SocketHandle>(polled_[i].fd), (what & (POLLRDNORM | POLLHUP)) != 0,
                               (what & POLLWRNORM) != 0, (what & (POLLERR | POLLNVAL)) != 0});
        }
        return true;
    }

    void Wake() override {
        const char one = 1;
        send(sender_, &one, 1, 0);
    }

    void Abandon() override {}

private:
    // Whether the set of the wait in progress watches s for events already
    // (called with the lock held, while waiting).
    bool polledHas(SOCKET s, SHORT events) const {
        for (const WSAPOLLFD& entry : polled_)
            if (entry.fd == s) return (events & ~entry.events) == 0;
        return false;
    }

    SOCKET receiver_;
    SOCKET sender_;
    std::mutex mutex_;
    std::vector<WSAPOLLFD> entries_;  // the wake socket first
    std::unordered_map<SOCKET, std::size_t> index_;
    std::vector<WSAPOLLFD> polled_;  // the set the wait in progress polls (the waiting thread's)
    bool waiting_ = false;
};

// A loopback datagram pair: the receiver bound to a port the system picks,
// the sender connected to it; both non-blocking.
bool WakePair(SOCKET* receiver, SOCKET* sender) {
    *receiver = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    *sender = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (*receiver == INVALID_SOCKET || *sender == INVALID_SOCKET) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    u_long nonBlocking = 1;
    return bind(*receiver, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
           getsockname(*receiver, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           connect(*sender, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
           ioctlsocket(*receiver, FIONBIO, &nonBlocking) == 0 && ioctlsocket(*sender, FIONBIO, &nonBlocking) == 0;
}

}  // namespace

std::unique_ptr<SocketPoller> NewSocketPoller() {
    // The HTTP library has started Winsock (curl_global_init) before the
    // transport asks for a poller.
    SOCKET receiver = INVALID_SOCKET;
    SOCKET sender = INVALID_SOCKET;
    if (!WakePair(&receiver, &sender)) {
        if (receiver != INVALID_SOCKET) closesocket(receiver);
        if (sender != INVALID_SOCKET) closesocket(sender);
        return nullptr;
    }
    try {
        return std::make_unique<WsaPoller>(receiver, sender);
    } catch (...) {
        closesocket(receiver);
        closesocket(sender);
        return nullptr;
    }
}

}  // namespace sga::platform
