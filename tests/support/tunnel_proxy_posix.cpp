#include "support/tunnel_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace sgatest {

namespace {

int ConnectLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

bool SendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Copies bytes both ways until one side closes or the proxy stops.
void Relay(int a, int b, const std::atomic<bool>& stop) {
    char buffer[16384];
    while (!stop) {
        pollfd entries[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        if (::poll(entries, 2, 100) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (entries[i].revents == 0) continue;
            const int from = i == 0 ? a : b;
            const int to = i == 0 ? b : a;
            const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
            if (n <= 0 || !SendAll(to, std::string(buffer, static_cast<std::size_t>(n)))) return;
        }
    }
}

// The port of a loopback target ("127.0.0.1:PORT" or "http://127.0.0.1:PORT/..."); 0 for any other.
int LoopbackPort(const std::string& target, std::string* path) {
    std::string rest = target;
    const auto scheme = rest.find("://");
    if (scheme != std::string::npos) rest = rest.substr(scheme + 3);
    const std::string prefix = "127.0.0.1:";
    if (rest.compare(0, prefix.size(), prefix) != 0) return 0;
    const auto slash = rest.find('/');
    if (path != nullptr) *path = slash == std::string::npos ? "/" : rest.substr(slash);
    try {
        return std::stoi(rest.substr(prefix.size(), slash - prefix.size()));
    } catch (...) {
        return 0;
    }
}

}  // namespace

TunnelProxy::TunnelProxy() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot start the test proxy");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

TunnelProxy::~TunnelProxy() {
    stop_ = true;
    acceptor_.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connections.swap(connections_);
    }
    for (std::thread& connection : connections) connection.join();
    ::close(listener_);
}

std::string TunnelProxy::Url(const std::string& credentials) const {
    return "http://" + (credentials.empty() ? std::string() : credentials + "@") + "127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> TunnelProxy::Heads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return heads_;
}

void TunnelProxy::RefuseWith407(const std::string& page) {
    std::lock_guard<std::mutex> lock(mutex_);
    refusalPage_ = page;
    refusing_ = true;
}

void TunnelProxy::AcceptLoop() {
    while (!stop_) {
        pollfd entry{listener_, POLLIN, 0};
        if (::poll(&entry, 1, 50) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        connections_.emplace_back([this, client] { Serve(client); });
    }
}

void TunnelProxy::Serve(int client) {
    std::string buffered;
    char chunk[4096];
    std::size_t end;
    while ((end = buffered.find("\r\n\r\n")) == std::string::npos) {
        pollfd entry{client, POLLIN, 0};
        if (stop_ || (::poll(&entry, 1, 100) > 0 && [&] {
                const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
                if (n <= 0) return true;
                buffered.append(chunk, static_cast<std::size_t>(n));
                return false;
            }())) {
            ::close(client);
            return;
        }
    }
    const std::string head = buffered.substr(0, end + 4);
    buffered.erase(0, end + 4);
    std::string refusal;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        heads_.push_back(head);
        if (refusing_)
            refusal = "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"\r\n"
                      "Content-Type: text/html\r\nContent-Length: " +
                      std::to_string(refusalPage_.size()) + "\r\nConnection: close\r\n\r\n" + refusalPage_;
    }
    if (!refusal.empty()) {
        SendAll(client, refusal);
        ::close(client);
        return;
    }
    const auto firstSpace = head.find(' ');
    const auto secondSpace = head.find(' ', firstSpace + 1);
    const std::string method = head.substr(0, firstSpace);
    const std::string target = head.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    std::string path;
    const int port = LoopbackPort(target, &path);
    const int upstream = port != 0 ? ConnectLoopback(port) : -1;
    if (upstream < 0) {
        SendAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        ::close(client);
        return;
    }
    bool ready;
    if (method == "CONNECT") {
        ready = SendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n");
    } else {
        // The request in origin form, without the lines meant for the proxy.
        std::string forwarded = method + " " + path + head.substr(secondSpace, head.find("\r\n") - secondSpace) + "\r\n";
        std::size_t at = head.find("\r\n") + 2;
        while (at < head.size()) {
            const auto lineEnd = head.find("\r\n", at);
            const std::string line = head.substr(at, lineEnd - at + 2);
            if (line.rfind("Proxy-", 0) != 0) forwarded += line;
            at = lineEnd + 2;
        }
        ready = SendAll(upstream, forwarded + buffered);
    }
    if (ready) Relay(client, upstream, stop_);
    ::close(upstream);
    ::close(client);
}

}  // namespace sgatest
