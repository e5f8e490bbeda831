// What a gateway in front of the platform does to a request, played on the
// wire by the raw loopback server: its own error pages for a read and a
// write, the platform's JSON refusals passed through, and a connection that
// was kept alive and is closed once the write has been read (nginx's 444).
// The read is SGA_GetSelfInfo, the write SGA_ReportSignResult.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sga.h"
#include "support/raw_http_server.h"
#include "support/session_fixture.h"
#include "support/test_env.h"
#include "support/wait.h"

using namespace std::chrono_literals;
using sgatest::Answer;
using sgatest::CallbackRecorder;

namespace {

constexpr const char* kReadPath = "/openapi/rest/account/info";
constexpr const char* kWritePath = "/openapi/rest/countersign/save";
constexpr const char* kHttpError = "http返回错误\n";

struct Call {
    const char* name;
    const char* path;
    int event;
    std::function<int()> call;
};

const Call kRead{"read", kReadPath, 5, [] { return SGA_GetSelfInfo(); }};
const Call kWrite{"write", kWritePath, 6, [] {
                      return SGA_ReportSignResult(u"2024-05-01 10:00:00", u"doc.pdf", u"0123", u"content", u"info",
                                                  u"1", u"0");
                  }};

// nginx's page for a status, as it sends it.
Answer GatewayPage(int status, const std::string& title) {
    Answer page = Answer::Status(status, "<html>\r\n<head><title>" + title + "</title></head>\r\n<body>\r\n<center><h1>" +
                                             title + "</h1></center>\r\n<hr><center>nginx/1.22.1</center>\r\n"
                                             "</body>\r\n</html>\r\n");
    page.contentType = "text/html";
    return page;
}

class GatewayTest : public ::testing::Test {
protected:
    void SetUp() override {
        int id = 0;
        ASSERT_EQ(SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0), 0);
        ASSERT_TRUE(sgatest::PointAt(server_, sgatest::kHostPort));
    }

    sgatest::CallbackEvent CallAndWait(const Call& call) {
        const std::size_t before = CallbackRecorder::Instance().Count();
        EXPECT_EQ(call.call(), 0);
        if (!CallbackRecorder::Instance().WaitForCount(before + 1, 20s)) return sgatest::CallbackEvent{-1, -1, true, {}};
        return CallbackRecorder::Instance().Events()[before];
    }

    std::size_t RequestsTo(const char* path) const {
        std::size_t count = 0;
        for (const auto& request : server_.Requests()) count += request.path == path ? 1 : 0;
        return count;
    }

    sgatest::TestEnvironment env_;
    sgatest::RawHttpServer server_;
};

// A status other than 200 with a body that is not a JSON object is a
// failure, tried twice when it is a read and once when it is a write; a
// JSON body is the platform's answer whatever its status.
TEST_F(GatewayTest, PagesAreFailuresAndJsonRefusalsAreAnswers) {
    struct Case {
        Answer answer;
        const Call& call;
        int code;
        const char* text;
        std::size_t requests;
    };
    const std::string refusal = "{\"errCode\":401,\"msg\":\"token expired\"}";
    const Case cases[] = {
        {GatewayPage(502, "502 Bad Gateway"), kRead, 22, kHttpError, 2},
        {GatewayPage(502, "502 Bad Gateway"), kWrite, 22, kHttpError, 1},
        {GatewayPage(503, "503 Service Temporarily Unavailable"), kRead, 22, kHttpError, 2},
        {GatewayPage(503, "503 Service Temporarily Unavailable"), kWrite, 22, kHttpError, 1},
        {GatewayPage(504, "504 Gateway Time-out"), kRead, 22, kHttpError, 2},
        {GatewayPage(504, "504 Gateway Time-out"), kWrite, 22, kHttpError, 1},
        {Answer::Status(502), kRead, 22, kHttpError, 2},
        {Answer::Status(502), kWrite, 22, kHttpError, 1},
        {Answer::Status(401, refusal), kRead, 0, refusal.c_str(), 2},
        {Answer::Status(500, refusal), kWrite, 0, refusal.c_str(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call.name) + ", status " + std::to_string(c.answer.status) + ": " +
                     c.answer.body.substr(0, 40));
        server_.ResetAnswers();
        server_.Clear();
        server_.SetDefaultAnswer(c.answer);
        const auto event = CallAndWait(c.call);
        EXPECT_EQ(event.event, c.call.event);
        EXPECT_EQ(event.code, c.code);
        EXPECT_EQ(event.Utf8(), c.text);
        // The callback came after the last attempt: the count is final.
        EXPECT_EQ(RequestsTo(c.call.path), c.requests);
    }
}

// The gateway reads the write from a kept connection and closes it without
// an answer: the write went out once, and fails.
TEST_F(GatewayTest, AWriteOnAKeptConnectionClosedAfterItWasReadGoesOutOnce) {
    ASSERT_EQ(CallAndWait(kRead).code, 0);
    server_.Enqueue(kWritePath, Answer::Close());
    const auto event = CallAndWait(kWrite);
    EXPECT_EQ(event.event, 6);
    EXPECT_EQ(event.code, 52);
    EXPECT_EQ(event.Utf8(), "网络连接失败:52\n");
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, kWritePath);
    EXPECT_EQ(requests[1].peerPort, requests[0].peerPort) << "the write did not go on the kept connection";
}

}  // namespace
