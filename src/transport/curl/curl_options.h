// Setting a handle's options with every return value checked: the first
// option the HTTP library refuses decides the attempt's code, and nothing is
// set after it.
#pragma once

#include <curl/curl.h>

#include "transport/curl/curl_owners.h"

namespace sga {

class CurlOptions {
public:
    explicit CurlOptions(CURL* handle) : handle_(handle) {}

    template <class Value>
    CurlOptions& Set(CURLoption option, Value value) {
        if (code_ == CURLE_OK) code_ = curl_easy_setopt(handle_, option, value);
        return *this;
    }
    // Takes the code of a step that sets several options itself.
    CurlOptions& Then(CURLcode code) {
        if (code_ == CURLE_OK) code_ = code;
        return *this;
    }
    bool Ok() const { return code_ == CURLE_OK; }
    CURLcode Code() const { return code_; }

private:
    CURL* handle_;
    CURLcode code_ = CURLE_OK;
};

// The Content-Type line of a content kind (1 to 10); null for 0 and any
// other value.
const char* ContentTypeLine(int contentKind);

// The request's own header lines, in order: "Connection: Keep-Alive",
// "OrbisHttp: ver1", "Cache-Control: no-cache", then the content kind's line
// (and "Accept-Encoding:", which only keeps the library's own line out).
// They never change for a content kind, so each list is made once and
// shared by every transfer (the HTTP library only reads it); it is never
// freed. Throws std::bad_alloc when it cannot be made.
const curl_slist* SharedRequestHeaders(int contentKind);

}  // namespace sga
