#include "transport/curl/proxy_setting.h"

#include <cctype>
#include <vector>

#include "platform/platform.h"
#include "transport/curl/server_check.h"

namespace sga {

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Entries separated by ";", "," or blanks, empty ones dropped.
std::vector<std::string> Entries(const std::string& list) {
    std::vector<std::string> entries;
    std::string entry;
    for (char c : list) {
        if (c == ';' || c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!entry.empty()) entries.push_back(entry);
            entry.clear();
        } else {
            entry += c;
        }
    }
    if (!entry.empty()) entries.push_back(entry);
    return entries;
}

// "*" stands for any run of characters; the rest matches without regard
// to case (both sides are lower case here).
bool GlobMatch(const std::string& pattern, const std::string& text) {
    std::size_t p = 0, t = 0, star = std::string::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool Bypassed(const std::string& bypassList, const std::string& host) {
    const std::string name = Lower(host);
    for (std::string entry : Entries(bypassList)) {
        entry = Lower(entry);
        if (entry == "<local>") {
            if (name.find('.') == std::string::npos && name.find(':') == std::string::npos) return true;
            continue;
        }
        // A scheme in front of a pattern does not change which hosts it names.
        const std::size_t scheme = entry.find("://");
        if (scheme != std::string::npos) entry = entry.substr(scheme + 3);
        if (GlobMatch(entry, name)) return true;
    }
    return false;
}

std::string AsProxyUrl(const std::string& proxy, const char* defaultScheme) {
    if (proxy.find("://") != std::string::npos) return proxy;
    return std::string(defaultScheme) + "://" + proxy;
}

bool EnvironmentNamesProxy() {
    static const char* const kNames[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                         "all_proxy",  "ALL_PROXY"};
    for (const char* name : kNames) {
        std::string value;
        if (platform::EnvironmentValue(name, &value) && !value.empty()) return true;
    }
    return false;
}

}  // namespace

std::string ProxyForRequest(const std::string& proxyList, const std::string& bypassList, const std::string& scheme,
                            const std::string& host) {
    if (Bypassed(bypassList, host)) return std::string();
    const std::string wanted = Lower(scheme);
    std::string any, socks;
    for (const std::string& entry : Entries(proxyList)) {
        const std::size_t eq = entry.find('=');
        if (eq == std::string::npos) {
            if (any.empty()) any = entry;
            continue;
        }
        const std::string which = Lower(entry.substr(0, eq));
        const std::string proxy = entry.substr(eq + 1);
        if (proxy.empty()) continue;
        if (which == wanted) return AsProxyUrl(proxy, "http");
        if (which == "socks" && socks.empty()) socks = proxy;
    }
    if (!any.empty()) return AsProxyUrl(any, "http");
    // The system's "socks" entry is a SOCKS 4 proxy, used for a scheme that
    // has none of its own.
    if (!socks.empty()) return AsProxyUrl(socks, "socks4a");
    return std::string();
}

bool SystemProxyFor(const std::string& url, std::string* proxy) {
    std::string proxyList, bypassList;
    if (!platform::SystemProxy(&proxyList, &bypassList) || EnvironmentNamesProxy()) return false;
    const std::size_t colon = url.find("://");
    const std::string scheme = colon == std::string::npos ? std::string() : url.substr(0, colon);
    // An empty proxy is a direct connection, whatever else would apply.
    *proxy = ProxyForRequest(proxyList, bypassList, scheme, ServerCheck::HostOf(url.c_str()));
    return true;
}

}  // namespace sga
