// SGA_ThirdPartyLogin and SGA_GetTokenByCode: their JSON bodies, and the
// session their answers leave without any SGA_Login.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>

#include "api/net_mgr.h"
#include "sga.h"
#include "support/loopback_server.h"
#include "support/session_fixture.h"
#include "support/wait.h"

using namespace std::chrono_literals;
using sga::Endpoint;
using sgatest::Answer;
using sgatest::CallbackRecorder;
using sgatest::kLoginPath;
using sgatest::RecordedRequest;

namespace {

constexpr const char* kAppLoginPath = "/openapi/rest/authorize/appLogin";

std::atomic<int> flagInCallback{-1};
void SGA_CALL RecordWithFlag(int event, int code, const SGA_WCHAR* text) {
    if (event == 32 || event == 33) flagInCallback = SGA_IsLogin();
    CallbackRecorder::Instance().Push(event, code, text);
}

class ThirdPartyTest : public sgatest::SessionFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(Connect(sgatest::kHostPort | sgatest::kInitUrl, kLoginPath, &RecordWithFlag));
        sga::Manager().settings().Set(Endpoint::GetTokenByCodeUrl, "/token-by-code");
        ASSERT_NO_FATAL_FAILURE(InitProject(u"proj", u"sec\"1"));
    }
};

TEST_F(ThirdPartyTest, AppLoginPostsItsMembersInByteOrderToTheConfiguredHost) {
    const auto request =
        CallAndWait(kAppLoginPath, Answer::Ok("{\"token\":\"t\"}"), [] { return SGA_ThirdPartyLogin(u"应用-key"); });
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, kAppLoginPath);
    EXPECT_EQ(request.Header("Content-Type"), "application/json");
    EXPECT_EQ(request.body, "{\"appKey\":\"应用-key\",\"equipId\":\"" + equipId_ +
                                "\",\"projectId\":\"proj\",\"projectSecret\":\"sec\\\"1\"}\n");
    const auto events = recorder().Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, 32);
    EXPECT_EQ(flagInCallback.load(), 1);
}

TEST_F(ThirdPartyTest, NullAppKeyIsSentEmpty) {
    const auto request = CallAndWait(kAppLoginPath, Answer::Ok("{}"), [] { return SGA_ThirdPartyLogin(nullptr); });
    EXPECT_NE(request.body.find("{\"appKey\":\"\",\"equipId\""), std::string::npos) << request.body;
}

TEST_F(ThirdPartyTest, TokenByCodeLogsInWithoutLogin) {
    ASSERT_EQ(SGA_IsLogin(), 0);
    const auto request = CallAndWait("/token-by-code", Answer::Ok("{\"errCode\":0,\"token\":\"by-code\"}"),
                                     [] { return SGA_GetTokenByCode(u"auth-code"); });
    EXPECT_EQ(request.body, "{\"code\":\"auth-code\",\"equipId\":\"" + equipId_ +
                                "\",\"projectId\":\"proj\",\"projectSecret\":\"sec\\\"1\"}\n");
    EXPECT_EQ(recorder().Events().at(0).event, 33);
    EXPECT_EQ(flagInCallback.load(), 1);
    EXPECT_EQ(SGA_IsLogin(), 1);
    EXPECT_EQ(Session().token, "by-code");

    // Later requests carry it.
    const auto next = CallAndWait("/openapi/rest/account/info", Answer::Ok("{}"), [] { return SGA_GetSelfInfo(); });
    EXPECT_NE(next.body.find("\"token\":\"by-code\""), std::string::npos) << next.body;
}

TEST_F(ThirdPartyTest, RefusedAppLoginKeepsTheFlagAndReplacesTheToken) {
    CallAndWait(kLoginPath, Answer::Ok("{\"token\":\"first\"}"), [] { return SGA_Login(u"u", u"p", 0); });
    ASSERT_EQ(SGA_IsLogin(), 1);

    // The call itself does not clear the flag.
    struct Gate {
        std::promise<void> promise;
        std::shared_future<void> future = promise.get_future().share();
    };
    auto gate = std::make_shared<Gate>();
    server_.SetHandler([gate](const RecordedRequest&) {
        gate->future.wait_for(10s);
        return Answer::Ok("{\"errCode\":4001,\"token\":\"second\"}");
    });
    ASSERT_EQ(SGA_ThirdPartyLogin(u"k"), 0);
    EXPECT_EQ(SGA_IsLogin(), 1);
    gate->promise.set_value();
    ASSERT_TRUE(recorder().WaitForCount(2, 10s));
    EXPECT_EQ(flagInCallback.load(), 1);
    EXPECT_EQ(SGA_IsLogin(), 1);
    EXPECT_EQ(Session().token, "second");
}

TEST_F(ThirdPartyTest, RefusedTokenByCodeBeforeLoginLeavesTheFlagCleared) {
    CallAndWait("/token-by-code", Answer::Ok("{\"errCode\":1,\"token\":\"x\"}"), [] { return SGA_GetTokenByCode(u"c"); });
    EXPECT_EQ(SGA_IsLogin(), 0);
    EXPECT_EQ(Session().token, "x");
}

TEST_F(ThirdPartyTest, FailedRequestLeavesTheSession) {
    CallAndWait(kLoginPath, Answer::Ok("{\"token\":\"kept\"}"), [] { return SGA_Login(u"u", u"p", 0); });
    sga::Manager().settings().Set(Endpoint::ThirdPartyLoginUrl,
                                  "http://127.0.0.1:" + std::to_string(sgatest::RefusedPort()) + kAppLoginPath);
    ASSERT_EQ(SGA_ThirdPartyLogin(u"k"), 0);
    ASSERT_TRUE(recorder().WaitForCount(2, 10s));
    EXPECT_EQ(recorder().Events()[1].event, 32);
    EXPECT_NE(recorder().Events()[1].code, 0);
    EXPECT_EQ(SGA_IsLogin(), 1);
    EXPECT_EQ(Session().token, "kept");
}

TEST_F(ThirdPartyTest, TokenAnswersLeaveTheLoginsOwnState) {
    CallAndWait(kLoginPath, Answer::Ok("{\"token\":\"t\"}"), [] { return SGA_Login(u"13800000000", u"p", 3); });
    CallAndWait("/token-by-code", Answer::Ok("{\"token\":\"t2\"}"), [] { return SGA_GetTokenByCode(u"c"); });
    const auto session = Session();
    EXPECT_EQ(session.loginType, 3);
    EXPECT_EQ(session.userName, "13800000000");
    EXPECT_EQ(session.token, "t2");
}

}  // namespace
