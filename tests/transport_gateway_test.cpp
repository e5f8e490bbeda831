// What a gateway in front of the platform does to a request, played on the
// wire by the raw loopback server: an answer cut short by the gateway's
// time-out, and a connection that was kept alive and is closed once the
// write has been read (nginx's 444). The read is SGA_GetSelfInfo, the write
// SGA_ReportSignResult.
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

// A gateway that times out inside the answer cuts it (status and length
// given, part of the body, then the connection closed): a read is asked
// again, a write that was answered is not.
TEST_F(GatewayTest, AnAnswerCutShortIsTriedAgainForAReadOnly) {
    for (const Call* call : {&kRead, &kWrite}) {
        SCOPED_TRACE(call->name);
        server_.Clear();
        Answer cut = Answer::Ok("{\"errCode\":0,\"msg\":\"ok\",\"signCount\":1}");
        cut.stopHalfway = true;
        server_.SetDefaultAnswer(cut);
        const auto event = CallAndWait(*call);
        EXPECT_EQ(event.event, call->event);
        EXPECT_EQ(event.code, 18);
        EXPECT_EQ(event.Utf8(), "网络连接失败:18\n");
        EXPECT_EQ(RequestsTo(call->path), call == &kRead ? 2u : 1u);
    }
}

// The gateway reads the write from a kept connection and closes it without
// an answer: the write went out once, and fails. It did go on the kept
// connection, where the HTTP library would send it again on its own.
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
