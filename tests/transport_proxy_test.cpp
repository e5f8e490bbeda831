// Proxies named by the environment (http_proxy, https_proxy, no_proxy, as
// the HTTP library reads them), through a loopback proxy: the request goes
// through it, and the trace never shows the proxy's password; a proxy that
// refuses the credentials. Also the download whose host name cannot be
// resolved.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "api/net_mgr.h"
#include "sga.h"
#include "support/loopback_server.h"
#include "support/post_and_wait.h"
#include "support/session_fixture.h"
#include "support/stderr_capture.h"
#include "support/test_env.h"
#include "support/tunnel_proxy.h"
#include "support/wait.h"
#include "transport/http_transport.h"
#include "transport/request_task.h"

using namespace std::chrono_literals;
using sgatest::Answer;
using sgatest::CallbackRecorder;

namespace {

class ProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        int id = 0;
        SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
        server_.SetDefaultAnswer(Answer::Ok("{\"via\":\"server\"}"));
    }
    void TearDown() override {
        unsetenv("http_proxy");
        unsetenv("no_proxy");
    }
    sgatest::TestEnvironment env_;
    sgatest::LoopbackServer server_;
    sgatest::TunnelProxy proxy_;
};

TEST_F(ProxyTest, ARequestGoesThroughTheProxyAndTheTraceHidesItsPassword) {
    setenv("http_proxy", proxy_.Url("agent:pr0xy-pass").c_str(), 1);
    setenv("SGA_HTTP_TRACE", "1", 1);
    std::string trace;
    {
        sgatest::StderrCapture capture(env_.Root() + "stderr.txt");
        const auto event = sgatest::PostAndWait(server_.Url("/through"));
        EXPECT_EQ(event.code, 0);
        EXPECT_EQ(event.Utf8(), "{\"via\":\"server\"}");
        trace = capture.Text();
    }
    const auto heads = proxy_.Heads();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].rfind("POST " + server_.Url("/through") + " HTTP/1.1\r\n", 0), 0u) << heads[0];
    EXPECT_NE(heads[0].find("Proxy-Authorization: Basic "), std::string::npos);
    ASSERT_EQ(server_.Requests().size(), 1u);
    EXPECT_EQ(server_.Requests()[0].path, "/through");
    // The trace was written (the proxy named in it), with no credential.
    EXPECT_NE(trace.find("127.0.0.1:" + std::to_string(proxy_.Port())), std::string::npos) << trace;
    EXPECT_EQ(trace.find("pr0xy-pass"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("agent"), std::string::npos) << trace;
}

TEST_F(ProxyTest, NoProxyNamesHostsReachedDirectly) {
    setenv("http_proxy", proxy_.Url().c_str(), 1);
    setenv("no_proxy", "127.0.0.1", 1);
    EXPECT_EQ(sgatest::PostAndWait(server_.Url("/direct")).code, 0);
    EXPECT_TRUE(proxy_.Heads().empty());
    EXPECT_EQ(server_.Requests().size(), 1u);
}

// A proxy that refuses the credentials (407): the refusal is final, one
// request carries them, and the log says what happened.
const char* const kProxyPage =
    "<html><head><style type=\"text/css\">body { color: #000 } p { margin: 0 }</style></head>"
    "<body><p>Cache Access Denied.</p></body></html>";
constexpr const char* kWritePath = "/openapi/rest/mobile/random";

class ProxyRefusalTest : public ::testing::Test {
protected:
    void SetUp() override {
        int id = 0;
        SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    }
    template <class Call>
    sgatest::CallbackEvent CallAndWait(const sgatest::ScriptedServer& server, Call call) {
        EXPECT_TRUE(sgatest::PointAt(server, sgatest::kHostPort));
        const std::size_t before = CallbackRecorder::Instance().Count();
        EXPECT_EQ(call(), 0);
        if (!CallbackRecorder::Instance().WaitForCount(before + 1, 20s)) return {};
        return CallbackRecorder::Instance().Events()[before];
    }
    static int Read() { return SGA_GetSelfInfo(); }
    sgatest::TestEnvironment env_;
};

// A proxy that refuses the credentials: one request carries them, the
// refusal is final, the password appears nowhere.
TEST_F(ProxyRefusalTest, AProxyRefusingTheCredentialsIsFinal) {
    sgatest::LoopbackServer server;
    sgatest::TunnelProxy proxy;
    proxy.RefuseWith407(kProxyPage);
    setenv("http_proxy", proxy.Url("agent:wr0ng-pass").c_str(), 1);
    setenv("SGA_HTTP_TRACE", "1", 1);
    std::string trace;
    sgatest::CallbackEvent event;
    {
        sgatest::StderrCapture capture(env_.Root() + "stderr.txt");
        event = CallAndWait(server, &ProxyRefusalTest::Read);
        trace = capture.Text();
    }
    unsetenv("http_proxy");
    unsetenv("SGA_HTTP_TRACE");
    EXPECT_EQ(event.code, 22);
    EXPECT_EQ(proxy.Heads().size(), 1u);
    EXPECT_EQ(server.RequestCount(), 0u);
    std::string log;
    EXPECT_TRUE(sgatest::WaitUntil(
        [&] {
            log = sgatest::ReadLogs(env_);
            return log.find("proxy refused the credentials") != std::string::npos;
        },
        5s))
        << log;
    EXPECT_EQ((log + trace).find("wr0ng-pass"), std::string::npos);
}

// The same through a tunnel (CONNECT, for https): the refusal comes before
// anything of the request is sent, and is still final, for a write too.
TEST_F(ProxyRefusalTest, AProxyRefusingTheTunnelIsFinal) {
    sgatest::TunnelProxy proxy;
    proxy.RefuseWith407(kProxyPage);
    setenv("https_proxy", proxy.Url("agent:wr0ng-pass").c_str(), 1);
    const std::string url = "https://127.0.0.1:" + std::to_string(sgatest::RefusedPort()) + kWritePath;
    sga::HttpPost(&sga::Manager(), 18, url, "{}\n", sga::kContentJson);
    ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(1, 20s));
    unsetenv("https_proxy");
    const auto event = CallbackRecorder::Instance().Events()[0];
    EXPECT_EQ(event.code, 56);
    const auto heads = proxy.Heads();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].rfind("CONNECT ", 0), 0u) << heads[0];
    std::string log;
    EXPECT_TRUE(sgatest::WaitUntil(
        [&] {
            log = sgatest::ReadLogs(env_);
            return log.find("proxy refused the credentials") != std::string::npos;
        },
        5s))
        << log;
}

TEST(Resolution, ADownloadFromANameThatCannotBeResolvedFailsWith6) {
    sgatest::TestEnvironment env;
    int id = 0;
    SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    const std::u16string url = u"http://no-such-host.invalid/file.pdf";
    const std::u16string local = sgatest::Wide(env.Root() + "file.pdf");
    const std::size_t before = CallbackRecorder::Instance().Count();
    ASSERT_EQ(SGA_DownLoadFile(url.c_str(), local.c_str()), 0);
    ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(before + 1, 30s));
    const auto event = CallbackRecorder::Instance().Events()[before];
    EXPECT_EQ(event.event, 17);
    // The second attempt's code, as the first one's.
    EXPECT_EQ(event.code, 6);
    EXPECT_EQ(event.text, u"网络连接失败:6\n");
}

}  // namespace
