// The proxy of the system's Internet settings, for a request whose
// environment names none (http_proxy, https_proxy, all_proxy and their
// upper-case forms decide when set, as the HTTP library reads them). The
// setting holds either one proxy for every scheme ("host:port") or one per
// scheme ("http=host:port;https=host:port;socks=host:port"), and a bypass
// list of host patterns with "*" wildcards and "<local>" (host names
// without a dot). A host the bypass list names, and a scheme the setting
// gives no proxy for, go direct.
#pragma once

#include <curl/curl.h>

#include <string>

namespace sga {

// The proxy URL for a request to scheme://host under a system setting;
// empty for a direct connection.
std::string ProxyForRequest(const std::string& proxyList, const std::string& bypassList, const std::string& scheme,
                            const std::string& host);

// The proxy (CURLOPT_PROXY; empty: a direct connection) that the system's
// setting gives a request to url, when the environment names no proxy and
// the system has a setting; false otherwise (the HTTP library decides).
bool SystemProxyFor(const std::string& url, std::string* proxy);

}  // namespace sga
