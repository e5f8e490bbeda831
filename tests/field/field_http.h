// The stage's own HTTP requests (libcurl, not the library under test): the
// simulator's control paths, the platform's discovery answer, readiness
// checks and markers through the gateways.
#pragma once

#include <string>

namespace field {

struct HttpCall {
    std::string method = "GET";
    std::string url;
    std::string body;
    std::string contentType;  // for a body; none when empty
    std::string proxy;        // proxy URL, credentials included; none when empty
    std::string caFile;       // CA bundle for an HTTPS URL
    long timeoutMs = 5000;
};

struct HttpReply {
    bool answered = false;  // a status line arrived
    long status = 0;
    std::string body;
    std::string error;  // libcurl's message when not answered
};

HttpReply Http(const HttpCall& call);

}  // namespace field
