// A loopback HTTP server for the fuzz targets: it reads each request whole
// (head, then a Content-Length or chunked body, with 100 Continue when asked)
// and sends back whatever bytes its responder gives, unchecked, so that an
// answer can be anything a broken or hostile server might send. Connections
// stay open between requests unless the reply says otherwise.
//
// It listens on one or more ports of 127.0.0.1 that the system picks; the
// requests of each listener are told apart by its index. The server lives as
// long as the process.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sgafuzz {

struct ReceivedRequest {
    std::size_t listener = 0;  // index of the port it came in on
    std::string method;
    std::string target;
    std::string head;  // request line and header lines, as sent
    std::string body;  // decoded from chunks when sent chunked
};

struct Reply {
    std::string bytes;   // sent as they are; nothing when empty
    bool close = false;  // the server closes the connection after them
};

class AnswerServer {
public:
    using Responder = std::function<Reply(const ReceivedRequest&)>;

    // Starts listeners on 127.0.0.1; aborts the process when it cannot.
    AnswerServer(std::size_t listeners, Responder responder);
    AnswerServer(const AnswerServer&) = delete;
    AnswerServer& operator=(const AnswerServer&) = delete;

    std::size_t Listeners() const { return ports_.size(); }
    int Port(std::size_t listener = 0) const { return ports_.at(listener); }
    // "127.0.0.1:<port>"
    std::string HostPort(std::size_t listener = 0) const;

    // Ends, from the server's side, every open connection that waits for a
    // request's head (an answer that promised more than it sent then ends,
    // and so does a handshake this plain server will never answer); a
    // request whose head came, being read or answered, is left alone, so its
    // answer is never cut by this. Listeners stay.
    void CloseConnections();

private:
    // What a connection's thread holds, kept here so that it stays
    // reachable (and not a leak) while the thread waits at the process's
    // exit.
    struct Connection {
        std::string buffer;  // read, not yet taken as a request
        ReceivedRequest request;
        Reply reply;
        // Waiting for a request's head: nothing of it yet, or a part that
        // the client, waiting for an answer, will never end (a TLS hello
        // sent to this plain server, say). Under mutex_.
        bool awaitingHead = true;
        bool closed = false;  // ended by CloseConnections; under mutex_
    };

    void AcceptLoop();
    void Serve(int fd, std::size_t listener, Connection& connection);
    void Forget(int fd);
    // Reads more of the connection into its buffer; false at its end.
    bool Read(int fd, Connection& connection);
    bool ReadAtLeast(int fd, Connection& connection, std::size_t size);
    bool ReadChunked(int fd, Connection& connection, std::string* body);

    Responder responder_;
    std::vector<int> listenFds_;
    std::vector<int> ports_;
    std::mutex mutex_;
    std::map<int, std::unique_ptr<Connection>> open_;  // connections being served, by descriptor
};

}  // namespace sgafuzz
