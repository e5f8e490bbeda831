// Which redirects a request follows. The HTTP library follows at most
// kMaxRedirects of them, to http and https only. A 301, 302 or 303 turns a
// post into a GET without the body (the library's own rule), so it may lead
// anywhere. A 307 or 308 (or any other 3xx with a Location) would send the
// same body again, and a body carries the project secret, passwords and the
// session token: a post follows it only to the same scheme, host and port. A redirect that is not followed ends the
// request with code 47 before anything is sent to its target, and the request
// is not sent again.
//
// The guard reads the answer's head as it arrives (the header function) and
// stops the transfer at the Location line of a redirect it refuses. It also
// notes whether any answer set a cookie.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

namespace sga {

constexpr long kMaxRedirects = 10;

class RedirectGuard {
public:
    // bodyKept: the request is a post, whose body a 307 or 308 would resend.
    RedirectGuard(CURL* handle, bool bodyKept) : handle_(handle), bodyKept_(bodyKept) {}

    // The redirect limits, the same for every handle (the template's).
    static CURLcode InstallLimits(CURL* handle);
    // The header function's data: this guard (the function is the
    // template's, OnHeader).
    CURLcode Install();
    static size_t OnHeader(char* data, size_t size, size_t count, void* guard);

    // True when the transfer ended because a redirect was refused.
    bool Refused() const { return refused_; }
    // True when some answer head carried a Set-Cookie line.
    bool CookieSet() const { return cookieSet_; }
    // Answer heads begun so far (a 100 Continue and each redirect count).
    long Heads() const { return heads_; }

    // Whether a redirect from fromUrl with this status to location (as the
    // answer gave it, perhaps relative) may be followed.
    static bool MayFollow(const std::string& fromUrl, long status, const std::string& location, bool bodyKept);

private:
    bool OnHeaderLine(std::string_view line);

    CURL* handle_;
    bool bodyKept_;
    long status_ = 0;
    std::string location_;
    bool refused_ = false;
    bool cookieSet_ = false;
    long heads_ = 0;
};

}  // namespace sga
