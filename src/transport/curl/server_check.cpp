#include "transport/curl/server_check.h"

#include <cstdio>
#include <memory>

#include "platform/platform.h"
#include "transport/curl/curl_options.h"
#include "transport/curl/curl_owners.h"

namespace sga {

namespace {

bool IsHttps(const char* url) {
    return url != nullptr && curl_strnequal(url, "https://", 8) != 0;
}

}  // namespace

CURLcode ServerCheck::InstallOn(CURL* handle) {
    if (!platform::VerifiesServerChainItself()) return CURLE_OK;
    // The platform's check replaces the TLS library's own: it judges the
    // chain and the host name of every connection, before any request byte.
    CurlOptions options(handle);
    options.Set(CURLOPT_SSL_VERIFYPEER, 0L).Set(CURLOPT_SSL_VERIFYHOST, 0L);
    return options.Code();
}

bool ServerCheck::Active() { return platform::VerifiesServerChainItself(); }

std::string ServerCheck::HostOf(const char* url) {
    ParsedUrl parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url, 0) != CURLUE_OK) return std::string();
    char* host = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr) return std::string();
    std::string text(host);
    curl_free(host);
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    return text;
}

bool ServerCheck::Judge() {
    // The URL this request goes to now, after any redirect.
    char* url = nullptr;
    if (curl_easy_getinfo(handle_, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || url == nullptr) {
        reason_ = "no URL to verify";
        refused_ = true;
        return false;
    }
    if (!IsHttps(url)) return true;
    curl_tlssessioninfo* session = nullptr;
    if (curl_easy_getinfo(handle_, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || session == nullptr ||
        session->internals == nullptr) {
        reason_ = "no TLS session to verify";
        refused_ = true;
        return false;
    }
    const platform::ServerChainVerdict verdict = platform::VerifyServerChain(session->internals, HostOf(url), &reason_);
    if (verdict == platform::ServerChainVerdict::Refused) {
        refused_ = true;
        return false;
    }
    return true;
}

}  // namespace sga
