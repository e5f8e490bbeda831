#include "transport/curl/redirect_guard.h"

#include <string_view>

#include "support/ascii.h"
#include "transport/curl/curl_owners.h"

namespace sga {

namespace {

// The library follows a Location of any 3xx answer. Only 301, 302 and 303
// turn a post into a GET without its body; every other one sends it again.
bool IsRedirect(long status) { return status >= 300 && status < 400; }
bool ResendsBody(long status) { return status != 301 && status != 302 && status != 303; }

// The status of an answer's first line, "HTTP/1.1 307 Temporary Redirect".
long StatusOf(std::string_view line) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return 0;
    long status = 0;
    for (std::size_t i = blank + 1; i < line.size() && i < blank + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') return 0;
        status = status * 10 + (line[i] - '0');
    }
    return status;
}

// The value of a "Name: value" line, surrounding blanks and the line end cut.
bool HeaderValue(std::string_view line, std::string_view name, std::string_view* value) {
    if (line.size() <= name.size() || line[name.size()] != ':' || !StartsWithIgnoringCase(line, name)) return false;
    std::size_t begin = name.size() + 1;
    std::size_t end = line.size();
    while (begin < end && (line[begin] == ' ' || line[begin] == '\t')) ++begin;
    while (end > begin && (line[end - 1] == '\r' || line[end - 1] == '\n' || line[end - 1] == ' ' || line[end - 1] == '\t'))
        --end;
    *value = line.substr(begin, end - begin);
    return true;
}

struct Origin {
    std::string scheme, host, port;
};

bool Part(CURLU* url, CURLUPart part, unsigned flags, std::string* out) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return false;
    CurlText owned(text);
    *out = text;
    return true;
}

// The target's scheme, host and port, with the location resolved against the
// URL it came from as the HTTP library resolves it.
bool TargetOrigin(const std::string& fromUrl, const std::string& location, Origin* origin, Origin* from) {
    ParsedUrl url(curl_url());
    if (!url) return false;
    constexpr unsigned kFlags = CURLU_NON_SUPPORT_SCHEME;
    if (curl_url_set(url.get(), CURLUPART_URL, fromUrl.c_str(), kFlags) != CURLUE_OK) return false;
    if (!Part(url.get(), CURLUPART_SCHEME, 0, &from->scheme) || !Part(url.get(), CURLUPART_HOST, 0, &from->host) ||
        !Part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT, &from->port))
        return false;
    if (curl_url_set(url.get(), CURLUPART_URL, location.c_str(),
                     kFlags | CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK)
        return false;
    if (!Part(url.get(), CURLUPART_SCHEME, 0, &origin->scheme)) return false;
    // A target of another kind (file:) may have no host or port at all.
    if (!Part(url.get(), CURLUPART_HOST, 0, &origin->host)) origin->host.clear();
    if (!Part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT, &origin->port)) origin->port.clear();
    return true;
}

bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && StartsWithIgnoringCase(a, b);
}

}  // namespace

CURLcode RedirectGuard::InstallLimits(CURL* handle) {
    CURLcode code = curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    return code;
}

CURLcode RedirectGuard::Install() {
    CURLcode code = curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, &RedirectGuard::OnHeader);
    if (code == CURLE_OK) code = curl_easy_setopt(handle_, CURLOPT_HEADERDATA, this);
    return code;
}

bool RedirectGuard::MayFollow(const std::string& fromUrl, long status, const std::string& location, bool bodyKept) {
    Origin target, from;
    if (!TargetOrigin(fromUrl, location, &target, &from)) return false;
    if (!SameText(target.scheme, "http") && !SameText(target.scheme, "https")) return false;
    if (!bodyKept || !ResendsBody(status)) return true;
    return SameText(target.scheme, from.scheme) && SameText(target.host, from.host) && target.port == from.port;
}

size_t RedirectGuard::OnHeader(char* data, size_t size, size_t count, void* guard) {
    const size_t length = size * count;
    try {
        return static_cast<RedirectGuard*>(guard)->OnHeaderLine(std::string_view(data, length)) ? length : 0;
    } catch (...) {
        return 0;  // out of memory: the transfer ends rather than going on unchecked
    }
}

bool RedirectGuard::OnHeaderLine(std::string_view line) {
    if (line.substr(0, 5) == "HTTP/") {
        // A new answer head (after a 100 Continue or a followed redirect).
        ++heads_;
        status_ = StatusOf(line);
        location_.clear();
        return true;
    }
    std::string_view value;
    if (HeaderValue(line, "Set-Cookie", &value)) {
        cookieSet_ = true;
        return true;
    }
    // The library takes a head's first Location, and follows it whatever
    // ends the head (a blank line of any kind, or the connection closing):
    // so the redirect is judged here, when the Location comes.
    if (!location_.empty() || !HeaderValue(line, "Location", &value) || value.empty()) return true;
    location_.assign(value);
    // The status as the library read it, which is the one it acts on.
    long status = 0;
    if (curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status == 0) status = status_;
    if (!IsRedirect(status)) return true;
    char* current = nullptr;
    if (curl_easy_getinfo(handle_, CURLINFO_EFFECTIVE_URL, &current) != CURLE_OK || current == nullptr) {
        refused_ = true;
        return false;
    }
    if (MayFollow(current, status, location_, bodyKept_)) return true;
    refused_ = true;
    return false;
}

}  // namespace sga
