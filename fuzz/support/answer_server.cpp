/*
 * Serves plain HTTP over loopback sockets, with one detached thread accepting and one more for
 * each accepted connection. A connection's thread gathers bytes in its buffer until a head is
 * whole, takes the body off the same buffer, calls the responder and sends its bytes back, then
 * starts again with whatever the buffer still holds. The map of open connections and the flags
 * awaitingHead and closed are shared between threads under mutex_; CloseConnections uses them to
 * wake threads blocked in a read. When a read, a limit or a send fails, the connection is dropped
 * without an answer.
 */
#include "support/answer_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

namespace sgafuzz {

namespace {

// Also bounds a chunk-size line and the trailers. It is tested before each further read, so a
// buffer may pass it by up to one block.
constexpr std::size_t kHeadLimit = 1 << 20;
constexpr std::size_t kBodyLimit = 64 << 20;

// Prints errno, so it must be called straight after the call that failed.
[[noreturn]] void Die(const char* what) {
    std::fprintf(stderr, "answer server: %s: %s\n", what, std::strerror(errno));
    std::abort();
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The value of the first header line named `name` (lower case), or false.
bool HeaderValue(const std::string& head, const char* name, std::string* value) {
    const std::size_t length = std::strlen(name);
    std::size_t start = head.find("\r\n");
    // Starting at the first line break skips the request line. The head keeps its last line break,
    // and the size test ends the loop there.
    while (start != std::string::npos && start + 2 < head.size()) {
        start += 2;
        const std::size_t end = head.find("\r\n", start);
        const std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.size() > length && line[length] == ':') {
            bool same = true;
            for (std::size_t i = 0; i < length && same; ++i) same = Lower(line[i]) == name[i];
            if (same) {
                std::size_t from = length + 1;
                while (from < line.size() && (line[from] == ' ' || line[from] == '\t')) ++from;
                value->assign(line, from, std::string::npos);
                // Lower-casing the value lets callers compare it with "100-continue" or "chunked"
                // however the client spelled it.
                for (char& c : *value) c = Lower(c);
                return true;
            }
        }
        start = end;
    }
    return false;
}

bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // Without MSG_NOSIGNAL, a client that has already gone would raise SIGPIPE and end the
        // process instead of giving an error here.
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

}  // namespace

AnswerServer::AnswerServer(std::size_t listeners, Responder responder) : responder_(std::move(responder)) {
    for (std::size_t i = 0; i < listeners; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) Die("socket");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Die("bind");
        if (listen(fd, 1024) != 0) Die("listen");
        // The port was left 0 in bind, so the system chose one; it has to be read back before it
        // can be published.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) Die("getsockname");
        listenFds_.push_back(fd);
        ports_.push_back(ntohs(address.sin_port));
    }
    // Started last because AcceptLoop copies listenFds_ once, without a lock. The detached thread
    // keeps using this object, which therefore must not be destroyed while the process runs.
    std::thread([this] { AcceptLoop(); }).detach();
}

std::string AnswerServer::HostPort(std::size_t listener) const {
    return "127.0.0.1:" + std::to_string(Port(listener));
}

void AnswerServer::CloseConnections() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : open_) {
        if (!entry.second->awaitingHead) continue;
        entry.second->closed = true;
        // shutdown wakes the blocked recv but leaves the descriptor to its thread, which closes it
        // in Forget. Closing it here would free the number for a new connection while that thread
        // still uses it.
        shutdown(entry.first, SHUT_RDWR);
    }
}

bool AnswerServer::Read(int fd, Connection& connection) {
    char block[16384];
    for (;;) {
        // Waits without the lock, so an idle connection does not hold up the others or
        // CloseConnections.
        const ssize_t got = recv(fd, block, sizeof block, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        // Bytes received just before CloseConnections marked the connection are dropped here.
        if (connection.closed) return false;
        connection.buffer.append(block, static_cast<std::size_t>(got));
        return true;
    }
}

bool AnswerServer::ReadAtLeast(int fd, Connection& connection, std::size_t size) {
    while (connection.buffer.size() < size) {
        if (!Read(fd, connection)) return false;
    }
    return true;
}

// A chunked body from the buffer (reading more as needed); the bytes after
// it stay in the buffer.
bool AnswerServer::ReadChunked(int fd, Connection& connection, std::string* body) {
    std::string& buffer = connection.buffer;
    for (;;) {
        std::size_t end;
        while ((end = buffer.find("\r\n")) == std::string::npos) {
            if (buffer.size() > kHeadLimit || !Read(fd, connection)) return false;
        }
        // Parsing stops at the first character that is no hex digit, so "1a;x" gives 26.
        const unsigned long size = std::strtoul(buffer.c_str(), nullptr, 16);
        buffer.erase(0, end + 2);
        // The size is tested alone first, so the sum after it cannot wrap around.
        if (size > kBodyLimit || body->size() + size > kBodyLimit) return false;
        if (size == 0) {
            // Trailers, then the empty line.
            while ((end = buffer.find("\r\n")) != 0) {
                if (end == std::string::npos) {
                    if (buffer.size() > kHeadLimit || !Read(fd, connection)) return false;
                    continue;
                }
                buffer.erase(0, end + 2);
            }
            buffer.erase(0, 2);
            return true;
        }
        // The two extra bytes are the line break after the data: for "5\r\nhello\r\n" it waits for
        // 7 bytes, keeps 5 and erases 7.
        if (!ReadAtLeast(fd, connection, size + 2)) return false;
        body->append(buffer, 0, size);
        buffer.erase(0, size + 2);
    }
}

void AnswerServer::AcceptLoop() {
    std::vector<pollfd> polled;
    for (const int fd : listenFds_) polled.push_back({fd, POLLIN, 0});
    for (;;) {
        if (poll(polled.data(), polled.size(), -1) < 0) {
            if (errno == EINTR) continue;
            Die("poll");
        }
        for (std::size_t i = 0; i < polled.size(); ++i) {
            if ((polled[i].revents & POLLIN) == 0) continue;
            const int fd = accept4(polled[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            const int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            Connection* connection = nullptr;
            {
                // Registered before its thread starts, so Serve can rely on the entry until its
                // own Forget.
                std::lock_guard<std::mutex> lock(mutex_);
                auto& slot = open_[fd];
                slot = std::make_unique<Connection>();
                connection = slot.get();
            }
            std::thread([this, fd, i, connection] { Serve(fd, i, *connection); }).detach();
        }
    }
}

void AnswerServer::Serve(int fd, std::size_t listener, Connection& connection) {
    std::string& buffer = connection.buffer;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            connection.awaitingHead = true;
        }
        std::size_t headEnd;
        while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            if (buffer.size() > kHeadLimit || !Read(fd, connection)) return Forget(fd);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            connection.awaitingHead = false;
        }
        ReceivedRequest& request = connection.request;
        request = ReceivedRequest();
        request.listener = listener;
        // For "GET /a HTTP/1.1\r\nHost: x\r\n\r\n" headEnd is 24: the head keeps 26 bytes and 28
        // leave the buffer. The spaces at 3 and 6 then give the target "/a".
        request.head = buffer.substr(0, headEnd + 2);
        buffer.erase(0, headEnd + 4);
        const std::size_t space = request.head.find(' ');
        request.method = request.head.substr(0, space);
        if (space != std::string::npos) {
            const std::size_t second = request.head.find(' ', space + 1);
            request.target = request.head.substr(space + 1, second == std::string::npos ? 0 : second - space - 1);
        }
        std::string value;
        // Sent before the body is read, since the client may hold the body back until it arrives.
        if (HeaderValue(request.head, "expect", &value) && value == "100-continue" &&
            !SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n", 25))
            return Forget(fd);
        // Chunked coding wins over a Content-Length; with neither, the body stays empty.
        if (HeaderValue(request.head, "transfer-encoding", &value) && value.find("chunked") != std::string::npos) {
            if (!ReadChunked(fd, connection, &request.body)) return Forget(fd);
        } else if (HeaderValue(request.head, "content-length", &value)) {
            const unsigned long long size = std::strtoull(value.c_str(), nullptr, 10);
            if (size > kBodyLimit || !ReadAtLeast(fd, connection, size)) return Forget(fd);
            request.body = buffer.substr(0, size);
            buffer.erase(0, size);
        }
        Reply& reply = connection.reply;
        // Runs on the connection's own thread without mutex_, so a responder must guard state it
        // shares with other threads.
        reply = responder_(request);
        if (!reply.bytes.empty() && !SendAll(fd, reply.bytes.data(), reply.bytes.size())) return Forget(fd);
        if (reply.close) return Forget(fd);
    }
}

void AnswerServer::Forget(int fd) {
    // close and erase share one lock: a new connection given the same number cannot register until
    // the old entry is gone. The erase destroys the Connection, so Serve returns at once
    // afterwards.
    std::lock_guard<std::mutex> lock(mutex_);
    close(fd);
    open_.erase(fd);
}

}  // namespace sgafuzz
