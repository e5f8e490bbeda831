// A forward proxy that refuses the credentials it is given (407), played on
// the wire by the raw loopback server as the proxy of the environment
// (http_proxy, https_proxy): for a plain request and for a CONNECT tunnel
// the refusal is final, one request carries the credentials, and neither the
// trace nor the log shows the password.
#include <gtest/gtest.h>

#include <string>

#include "sga.h"
#include "support/loopback_server.h"
#include "support/raw_http_server.h"
#include "support/session_fixture.h"
#include "support/stderr_capture.h"
#include "support/test_env.h"
#include "support/test_os.h"
#include "support/wait.h"

using namespace std::chrono_literals;
using sgatest::Answer;
using sgatest::CallbackRecorder;

namespace {

constexpr const char* kPassword = "Wr0ng-pr0xy-pass";

// squid's refusal, shortened: an HTML page whose CSS holds braces.
Answer ProxyRefusal() {
    Answer refusal = Answer::Status(407, "<html><head><style type=\"text/css\">\nhtml body { margin: 0; }\n</style>"
                                         "</head><body>Cache Access Denied.</body></html>\n");
    refusal.contentType = "text/html;charset=utf-8";
    refusal.headers = {{"Proxy-Authenticate", "Basic realm=\"proxy\""}};
    return refusal;
}

class ProxyRefusalTest : public ::testing::Test {
protected:
    void SetUp() override {
        int id = 0;
        ASSERT_EQ(SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0), 0);
        proxy_.SetDefaultAnswer(ProxyRefusal());
        sgatest::SetEnv("SGA_HTTP_TRACE", "1");
    }
    void TearDown() override {
        sgatest::UnsetEnv("http_proxy");
        sgatest::UnsetEnv("https_proxy");
    }
    std::string ProxyUrl() const { return "http://agent:" + std::string(kPassword) + "@127.0.0.1:" + std::to_string(proxy_.Port()); }

    // One call through the proxy; its outcome, with the trace it wrote.
    template <class Call>
    sgatest::CallbackEvent CallAndWait(Call call, std::string* trace) {
        sgatest::StderrCapture capture(env_.Root() + "stderr.txt");
        const std::size_t before = CallbackRecorder::Instance().Count();
        EXPECT_EQ(call(), 0);
        const bool arrived = CallbackRecorder::Instance().WaitForCount(before + 1, 20s);
        *trace = capture.Text();
        if (!arrived) return sgatest::CallbackEvent{-1, -1, true, {}};
        return CallbackRecorder::Instance().Events()[before];
    }

    void ExpectOneRequestWithCredentialsAndNoPassword(const std::string& method, const std::string& trace) {
        const auto requests = proxy_.Requests();
        ASSERT_EQ(requests.size(), 1u) << "the refusal was not final";
        EXPECT_EQ(requests[0].method, method);
        EXPECT_EQ(requests[0].HeaderCount("Proxy-Authorization"), 1u);
        EXPECT_EQ(trace.find(kPassword), std::string::npos) << trace;
        EXPECT_EQ(sgatest::ReadLogs(env_).find(kPassword), std::string::npos);
    }

    sgatest::TestEnvironment env_;
    sgatest::RawHttpServer proxy_;
    sgatest::LoopbackServer server_;  // never reached
};

TEST_F(ProxyRefusalTest, APlainRequestRefusedByTheProxyFailsWith22AtOnce) {
    sgatest::SetEnv("http_proxy", ProxyUrl());
    ASSERT_TRUE(sgatest::PointAt(server_, sgatest::kHostPort));
    std::string trace;
    const auto event = CallAndWait([] { return SGA_GetSelfInfo(); }, &trace);
    EXPECT_EQ(event.event, 5);
    EXPECT_EQ(event.code, 22);
    EXPECT_EQ(event.Utf8(), "http返回错误\n");
    ExpectOneRequestWithCredentialsAndNoPassword("POST", trace);
    EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(ProxyRefusalTest, ATunnelRefusedByTheProxyFailsAtOnce) {
    sgatest::SetEnv("https_proxy", ProxyUrl());
    // The discovery of an HTTPS platform goes through a CONNECT tunnel.
    ASSERT_EQ(SGA_SetInitUrl(sgatest::Wide("https://127.0.0.1:" + std::to_string(server_.Port())).c_str(), 3), 0);
    std::string trace;
    const auto event = CallAndWait([] { return SGA_Init(u"project", u"secret"); }, &trace);
    EXPECT_EQ(event.event, 1);
    EXPECT_NE(event.code, 0);
    ExpectOneRequestWithCredentialsAndNoPassword("CONNECT", trace);
    EXPECT_EQ(server_.RequestCount(), 0u);
}

}  // namespace
