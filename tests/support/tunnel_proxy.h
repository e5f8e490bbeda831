// A forwarding HTTP proxy on 127.0.0.1 for the tests: a plain request
// ("POST http://127.0.0.1:PORT/path HTTP/1.1") is passed on to that port in
// origin form, a CONNECT opens a tunnel to it; only loopback targets are
// served. It records the head of every request it received.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sgatest {

class TunnelProxy {
public:
    TunnelProxy();
    ~TunnelProxy();
    TunnelProxy(const TunnelProxy&) = delete;
    TunnelProxy& operator=(const TunnelProxy&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:PORT", with credentials "user:password@" when given.
    std::string Url(const std::string& credentials = "") const;
    std::vector<std::string> Heads() const;
    // From now on every request (plain or CONNECT) is answered "407 Proxy
    // Authentication Required" with page as its body, and its connection closed.
    void RefuseWith407(const std::string& page);

private:
    void AcceptLoop();
    void Serve(int client);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::string> heads_;
    std::string refusalPage_;
    bool refusing_ = false;
    std::vector<std::thread> connections_;
};

}  // namespace sgatest
