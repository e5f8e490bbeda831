// The proxy a request takes under the system's Internet settings: one proxy
// for every scheme or one per scheme, and the hosts the bypass list names.
#include <gtest/gtest.h>

#include <string>

#include "transport/curl/proxy_setting.h"

namespace {

TEST(SystemProxySetting, ProxyChosenBySchemeAndBypassList) {
    struct Case {
        const char* proxy;
        const char* bypass;
        const char* scheme;
        const char* host;
        const char* expected;
    };
    const Case cases[] = {
        {"proxy.corp:8080", "", "http", "api.example", "http://proxy.corp:8080"},
        {"proxy.corp:8080", "", "https", "api.example", "http://proxy.corp:8080"},
        {"http=p1:80;https=p2:443", "", "https", "api.example", "http://p2:443"},
        {"http=p1:80;https=p2:443", "", "http", "api.example", "http://p1:80"},
        {"HTTP=p1:80", "", "https", "api.example", ""},  // no proxy for https
        {"socks=s:1080", "", "https", "api.example", "socks4a://s:1080"},
        {"https=p2:443;socks=s:1080", "", "https", "api.example", "http://p2:443"},
        {"http://p3:3128", "", "http", "api.example", "http://p3:3128"},
        {"p:1", "<local>", "http", "intranet", ""},
        {"p:1", "<local>", "http", "intranet.corp", "http://p:1"},
        {"p:1", "*.corp; localhost", "http", "Files.CORP", ""},
        {"p:1", "*.corp;localhost", "http", "localhost", ""},
        {"p:1", "*.corp;localhost", "http", "corp.example", "http://p:1"},
        {"p:1", "10.*", "http", "10.1.2.3", ""},
        {"p:1", "https://*.bank", "https", "www.bank", ""},
        {"", "", "http", "api.example", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.proxy) + " | " + c.bypass + " | " + c.scheme + "://" + c.host);
        EXPECT_EQ(sga::ProxyForRequest(c.proxy, c.bypass, c.scheme, c.host), c.expected);
    }
}

}  // namespace
