// The proxy of the system's Internet settings under Wine: the test writes the
// current user's setting into the prefix's registry (the value Windows keeps
// it in), and a request whose environment names no proxy arrives through the
// loopback server playing the proxy. The setting is read once per process,
// so each case runs in a process of its own and writes it first.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <string>

#include "sga.h"
#include "support/loopback_server.h"
#include "support/test_env.h"
#include "support/text.h"
#include "support/wait.h"

using namespace std::chrono_literals;
using sgatest::CallbackRecorder;

namespace {

const wchar_t kConnections[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

void AppendWord(std::string* blob, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) blob->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void AppendText(std::string* blob, const std::string& text) {
    AppendWord(blob, static_cast<std::uint32_t>(text.size()));
    *blob += text;
}

// DefaultConnectionSettings: a version word, a counter, the flags (direct
// and a named proxy), then the proxy, the bypass list and the script URL,
// each as a length and its characters. Removed again when the case ends.
class SystemProxySetting {
public:
    SystemProxySetting(const std::string& proxy, const std::string& bypass) {
        std::string blob;
        AppendWord(&blob, 0x46);
        AppendWord(&blob, 1);
        AppendWord(&blob, 0x1 | 0x2);
        AppendText(&blob, proxy);
        AppendText(&blob, bypass);
        AppendText(&blob, "");
        blob.append(32, '\0');
        ok_ = RegCreateKeyExW(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key_,
                              nullptr) == ERROR_SUCCESS &&
              RegSetValueExW(key_, L"DefaultConnectionSettings", 0, REG_BINARY,
                             reinterpret_cast<const BYTE*>(blob.data()), static_cast<DWORD>(blob.size())) ==
                  ERROR_SUCCESS;
    }
    ~SystemProxySetting() {
        if (key_ != nullptr) {
            RegDeleteValueW(key_, L"DefaultConnectionSettings");
            RegCloseKey(key_);
        }
    }
    bool Ok() const { return ok_; }

private:
    HKEY key_ = nullptr;
    bool ok_ = false;
};

void NoEnvironmentProxy() {
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy"})
        _putenv((std::string(name) + "=").c_str());
}

struct ProxyCase : ::testing::Test {
    sgatest::TestEnvironment env;
    sgatest::LoopbackServer proxy;
    int callbackId = 0;

    void SetUp() override {
        NoEnvironmentProxy();
        SGA_SetCallback(&CallbackRecorder::Record, &callbackId, 0, 0);
    }
    sgatest::CallbackEvent Download(const std::u16string& url) {
        const std::u16string local = sga::WideFromUtf8(env.Root() + "out.txt");
        EXPECT_EQ(SGA_DownLoadFile(url.c_str(), local.c_str()), 0);
        EXPECT_TRUE(CallbackRecorder::Instance().WaitForCount(1, 30s));
        const auto events = CallbackRecorder::Instance().Events();
        return events.empty() ? sgatest::CallbackEvent() : events.front();
    }
};

TEST_F(ProxyCase, RequestGoesThroughTheProxyOfTheInternetSettings) {
    SystemProxySetting setting("127.0.0.1:" + std::to_string(proxy.Port()), "*.local;<local>");
    ASSERT_TRUE(setting.Ok());
    proxy.SetDefaultAnswer(sgatest::Answer::Ok("through the proxy"));
    const auto event = Download(u"http://sga-proxy-check.invalid/via/proxy?x=1");
    EXPECT_EQ(event.code, 0);
    ASSERT_TRUE(proxy.WaitForRequests(1, 10s));
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // A proxy is sent the whole URL, and the host it names.
    EXPECT_EQ(requests[0].target, "http://sga-proxy-check.invalid/via/proxy?x=1");
    EXPECT_EQ(requests[0].Header("Host"), "sga-proxy-check.invalid");
    EXPECT_EQ(sgatest::TestEnvironment::ReadFile(env.Root() + "out.txt"), "through the proxy");
}

TEST_F(ProxyCase, BypassedHostIsReachedDirectly) {
    sgatest::LoopbackServer direct;
    SystemProxySetting setting("127.0.0.1:" + std::to_string(proxy.Port()), "127.0.0.*;<local>");
    ASSERT_TRUE(setting.Ok());
    const auto event = Download(sga::WideFromUtf8(direct.Url("/direct")));
    EXPECT_EQ(event.code, 0);
    EXPECT_EQ(direct.Requests().size(), 1u);
    EXPECT_TRUE(proxy.Requests().empty());
}

}  // namespace
