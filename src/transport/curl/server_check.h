// Where the platform verifies servers itself (Windows' chain engine), the
// chain of every connection a request uses is judged after the TLS
// handshake and before any byte of the request is sent (the pre-request
// function, called for new and reused connections alike). A refused chain
// ends the transfer with code 60, as the TLS library's own verification
// would, and is not tried again. Elsewhere the TLS library verifies during
// the handshake and the check installs nothing.
#pragma once

#include <curl/curl.h>

#include <string>

namespace sga {

class ServerCheck {
public:
    explicit ServerCheck(CURL* handle) : handle_(handle) {}

    // Sets the options the check needs (the same for every handle: the
    // template's); the transfer's pre-request function then calls Approve
    // for each new connection (a kept one was judged when it was made).
    static CURLcode InstallOn(CURL* handle);
    // Whether the platform judges servers itself, so that Approve must run.
    static bool Active();
    // Judges the connection the request is about to use: false refuses it.
    bool Approve() { return Judge(); }

    // True when the transfer ended because a server's chain was refused.
    bool Refused() const { return refused_; }
    // Why, for the trace.
    const std::string& Reason() const { return reason_; }

    // The host part of a URL as a certificate names it (no brackets around
    // an IPv6 address); empty when the URL has none.
    static std::string HostOf(const char* url);

private:
    bool Judge();

    CURL* handle_;
    bool refused_ = false;
    std::string reason_;
};

// The code a transfer ends with when a server's chain was refused.
constexpr CURLcode kServerRefusedCode = CURLE_PEER_FAILED_VERIFICATION;

}  // namespace sga
