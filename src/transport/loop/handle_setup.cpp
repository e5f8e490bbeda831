#include "transport/loop/handle_setup.h"

#include "platform/platform.h"
#include "transport/curl/curl_options.h"
#include "transport/curl/curl_trace.h"
#include "transport/curl/redirect_guard.h"
#include "transport/curl/server_check.h"

namespace sga {

namespace {

constexpr long kConnectTimeoutSeconds = 15;

// The certificate authorities: a file named for the platform replaces the
// system's store; otherwise the HTTP library's own bundle. Either way a file
// alone, with no folder of certificates beside it, so that the multi handle
// reads it once and keeps the store for every transfer. Empty: the TLS
// library's default; and where the platform judges servers itself, the TLS
// library's store is not used.
std::string Authorities() {
    if (ServerCheck::Active()) return std::string();
    std::string authorities;
    if (platform::CertificateAuthorityFile(&authorities)) return authorities;
    const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
    return version != nullptr && version->cainfo != nullptr ? version->cainfo : "";
}

}  // namespace

HandleTemplate::~HandleTemplate() {
    if (template_ != nullptr) curl_easy_cleanup(template_);
}

bool HandleTemplate::Make(const HandleSettings& settings) {
    template_ = curl_easy_init();
    if (template_ == nullptr) return false;
    share_ = settings.share;
    authorities_ = Authorities();
    CurlOptions options(template_);
    options.Set(CURLOPT_NOSIGNAL, 1L)
        .Set(CURLOPT_OPENSOCKETFUNCTION, settings.openSocket)
        .Set(CURLOPT_OPENSOCKETDATA, settings.socketData)
        .Set(CURLOPT_CLOSESOCKETFUNCTION, settings.closeSocket)
        .Set(CURLOPT_CLOSESOCKETDATA, settings.socketData)
        // Whatever names the URL (the application, the INI file, a discovery
        // answer, a redirect), only http and https are spoken.
        .Set(CURLOPT_PROTOCOLS_STR, "http,https")
        .Set(CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds)
        .Set(CURLOPT_MAXAGE_CONN, kIdleConnectionSeconds)
        .Set(CURLOPT_USERAGENT, "Orbis")
        .Set(CURLOPT_HEADER, 0L)
        .Set(CURLOPT_HEADERFUNCTION, settings.onHeader)
        .Set(CURLOPT_PREREQFUNCTION, settings.beforeRequest)
        .Then(RedirectGuard::InstallLimits(template_))
        .Then(ServerCheck::InstallOn(template_));
    if (!authorities_.empty()) {
        options.Set(CURLOPT_CAINFO, authorities_.c_str());
        // A TLS library without folders of certificates refuses the option:
        // there is then no folder to turn off.
        curl_easy_setopt(template_, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    traced_ = TraceWanted();
    if (traced_) options.Then(InstallTrace(template_));
    return options.Ok();
}

CURL* HandleTemplate::NewHandle() const {
    CURL* handle = curl_easy_duphandle(template_);
    if (handle == nullptr) return nullptr;
    // The share (the cookie jar, TLS sessions) is given to each handle
    // itself: a duplicate would not hold it. The empty file name turns its
    // cookie engine on and reads no file.
    if (curl_easy_setopt(handle, CURLOPT_SHARE, share_) != CURLE_OK ||
        curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "") != CURLE_OK) {
        curl_easy_cleanup(handle);
        return nullptr;
    }
    return handle;
}

}  // namespace sga
