// The easy handles of the loop. Every attempt gets a handle of its own (the
// HTTP library before 8.1.0 keeps a pointer into a handle's last transfer
// across its reuse), duplicated from a template that carries every option
// that is the same for all attempts, so an attempt sets only what is its own.
#pragma once

#include <curl/curl.h>

#include <string>

namespace sga {

struct HandleSettings {
    curl_opensocket_callback openSocket = nullptr;
    curl_closesocket_callback closeSocket = nullptr;
    void* socketData = nullptr;
    CURLSH* share = nullptr;
    curl_prereq_callback beforeRequest = nullptr;
    curl_write_callback onHeader = nullptr;
};

class HandleTemplate {
public:
    HandleTemplate() = default;
    ~HandleTemplate();
    HandleTemplate(const HandleTemplate&) = delete;
    HandleTemplate& operator=(const HandleTemplate&) = delete;

    // Makes the template; false when the HTTP library refuses it. The trace
    // setting and the certificate authorities are read here, once.
    bool Make(const HandleSettings& settings);
    // A new handle for one attempt, or null.
    CURL* NewHandle() const;

    // Whether the HTTP library's trace is on for the process's handles.
    bool Traced() const { return traced_; }

private:
    CURL* template_ = nullptr;
    CURLSH* share_ = nullptr;
    bool traced_ = false;
    std::string authorities_;
};

// How long an idle connection may be reused; older ones are closed.
constexpr long kIdleConnectionSeconds = 60;

}  // namespace sga
