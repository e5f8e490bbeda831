// A write (a request that changes the platform's state or sends a message)
// reaches the platform at most once; a read may be sent twice. And an answer
// with a status other than 200 is the platform's only when it is a JSON
// object: a gateway's or proxy's page, or nothing, is a failure (22).
//
// SGA_GetSelfInfo is the read here, SGA_Random (which sends a verification
// code) the write; both go to the test server's Host and Port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/net_mgr.h"
#include "sga.h"
#include "support/loopback_server.h"
#include "support/raw_http_server.h"
#include "support/session_fixture.h"
#include "support/stderr_capture.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "transport/http_transport.h"
#include "transport/request_task.h"

using namespace std::chrono_literals;
using sgatest::Answer;
using sgatest::CallbackRecorder;

namespace {

constexpr const char* kReadPath = "/openapi/rest/account/info";
constexpr const char* kWritePath = "/openapi/rest/mobile/random";

int Read() { return SGA_GetSelfInfo(); }
int Write() { return SGA_Random(u"13800000000"); }

// nginx's page, and a proxy's (squid's) with a style sheet that holds braces.
const char* const kGatewayPage =
    "<html>\r\n<head><title>504 Gateway Time-out</title></head>\r\n<body>\r\n<center><h1>504 Gateway "
    "Time-out</h1></center>\r\n<hr><center>nginx/1.22.1</center>\r\n</body>\r\n</html>\r\n";
const char* const kProxyPage =
    "<html><head><style type=\"text/css\">body { color: #000 } p { margin: 0 }</style></head>"
    "<body><p>Cache Access Denied.</p></body></html>";

class ReadsWritesTest : public ::testing::Test {
protected:
    void SetUp() override {
        int id = 0;
        SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    }
    // Points the library's Host and Port at server and makes one call.
    template <class Call>
    sgatest::CallbackEvent CallAndWait(const sgatest::ScriptedServer& server, Call call) {
        EXPECT_TRUE(sgatest::PointAt(server, sgatest::kHostPort));
        const std::size_t before = CallbackRecorder::Instance().Count();
        EXPECT_EQ(call(), 0);
        if (!CallbackRecorder::Instance().WaitForCount(before + 1, 20s)) return {};
        return CallbackRecorder::Instance().Events()[before];
    }
    sgatest::TestEnvironment env_;
};

struct StatusCase {
    const char* name;
    bool write;
    int status;
    std::string body;
    int code;              // what the application gets
    std::size_t requests;  // what the platform saw
};
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class StatusRule : public ReadsWritesTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusRule, AnswerOrFailure) {
    const StatusCase& c = GetParam();
    sgatest::LoopbackServer server;
    Answer answer = Answer::Status(c.status, c.body);
    if (c.body.empty() || c.body[0] != '{') answer.contentType = "text/html";
    server.SetDefaultAnswer(answer);
    const auto event = CallAndWait(server, c.write ? &Write : &Read);
    EXPECT_EQ(event.event, c.write ? 18 : 5);
    EXPECT_EQ(event.code, c.code);
    if (c.code == 0) EXPECT_EQ(event.Utf8(), c.body);
    else EXPECT_EQ(event.Utf8(), "http返回错误\n");
    EXPECT_EQ(server.RequestCount(), c.requests);
    if (c.code == 22) {
        // The log names the status.
        EXPECT_TRUE(sgatest::WaitUntil(
            [&] { return sgatest::ReadLogs(env_).find("HTTP " + std::to_string(c.status)) != std::string::npos; }, 5s))
            << sgatest::ReadLogs(env_);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusRule,
    ::testing::Values(
        // The platform's refusals are answers whatever their status; a read
        // is asked twice first.
        StatusCase{"ReadJson500", false, 500, "{\"errCode\":500,\"msg\":\"busy\"}", 0, 2},
        StatusCase{"WriteJson401", true, 401, "{\"errCode\":401,\"msg\":\"token expired\"}", 0, 1},
        StatusCase{"WriteJson500", true, 500, "{\"errCode\":500,\"msg\":\"busy\"}", 0, 1},
        // Pages and nothing are failures; a write is not sent again.
        StatusCase{"ReadGatewayPage", false, 504, kGatewayPage, 22, 2},
        StatusCase{"WriteGatewayPage", true, 504, kGatewayPage, 22, 1},
        StatusCase{"ReadEmpty502", false, 502, "", 22, 2},
        StatusCase{"WriteEmpty503", true, 503, "", 22, 1},
        StatusCase{"ReadPageWithBraces", false, 500, kProxyPage, 22, 2},
        StatusCase{"ReadJsonArray", false, 500, "[1,2]", 22, 2}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// A failed login leaves the token and a cleared flag, whatever page a
// gateway gave.
TEST_F(ReadsWritesTest, ALoginMeetingAGatewayPageFailsOnceWith22) {
    sgatest::LoopbackServer server;
    Answer page = Answer::Status(502, "<html>Bad Gateway</html>");
    page.contentType = "text/html";
    server.SetDefaultAnswer(page);
    ASSERT_TRUE(sgatest::PointAt(server, sgatest::kHostPort, sgatest::kLoginPath));
    ASSERT_EQ(SGA_Login(u"alice", u"secret", 0), 0);
    ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(1, 20s));
    const auto event = CallbackRecorder::Instance().Events()[0];
    EXPECT_EQ(event.event, 2);
    EXPECT_EQ(event.code, 22);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(SGA_IsLogin(), 0);
}

// The server reads the request and closes a kept connection without a word
// (nginx's 444): the HTTP library would send it again on a fresh
// connection. A read may be; a write is not, and fails as the dead
// connection did.
TEST_F(ReadsWritesTest, AKeptConnectionClosedAfterTheRequestSendsAWriteOnce) {
    for (const bool write : {false, true}) {
        SCOPED_TRACE(write ? "write" : "read");
        sgatest::RawHttpServer server;
        const char* path = write ? kWritePath : kReadPath;
        // One answer first, so that the connection is kept.
        server.Enqueue(path, Answer::Ok("{\"errCode\":0}"));
        ASSERT_EQ(CallAndWait(server, write ? &Write : &Read).code, 0);
        server.SetDefaultAnswer(Answer::Close());
        const auto event = CallAndWait(server, write ? &Write : &Read);
        EXPECT_EQ(event.code, 52);
        EXPECT_EQ(event.Utf8(), "网络连接失败:52\n");
        const auto requests = server.Requests();
        if (write) {
            EXPECT_EQ(requests.size(), 2u);
        } else {
            // Two attempts, each perhaps with the library's own resend.
            EXPECT_GE(requests.size(), 3u);
        }
    }
}

// Not HTTP at all: a read is asked again, a write that went out is not.
TEST_F(ReadsWritesTest, AGarbageAnswerIsTriedAgainForAReadOnly) {
    for (const bool write : {false, true}) {
        SCOPED_TRACE(write ? "write" : "read");
        sgatest::RawHttpServer server;
        Answer garbage;
        garbage.rawAnswer = "SSH-2.0-OpenSSH_9.2\r\n\r\n";
        server.SetDefaultAnswer(garbage);
        const auto event = CallAndWait(server, write ? &Write : &Read);
        EXPECT_NE(event.code, 0);
        EXPECT_EQ(server.RequestCount(), write ? 1u : 2u);
    }
}

// Nothing reached the server: a write is tried again after the pause too.
TEST_F(ReadsWritesTest, ARefusedConnectionIsTriedTwiceForAWrite) {
    const std::u16string hostPort = sgatest::Wide("127.0.0.1:" + std::to_string(sgatest::RefusedPort()));
    ASSERT_EQ(SGA_SetInitUrl(hostPort.c_str(), 4), 0);
    setenv("SGA_HTTP_TRACE", "1", 1);
    std::string trace;
    {
        sgatest::StderrCapture capture(env_.Root() + "stderr.txt");
        ASSERT_EQ(Write(), 0);
        ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(1, 20s));
        trace = capture.Text();
    }
    unsetenv("SGA_HTTP_TRACE");
    EXPECT_EQ(CallbackRecorder::Instance().Events()[0].code, 7);
    std::size_t refusals = 0;
    for (auto at = trace.find("Connection refused"); at != std::string::npos; at = trace.find("Connection refused", at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 2u) << trace;
}

}  // namespace
