// SGA_Login, SGA_Logout and SGA_IsLogin: the login form as the server reads
// it, what the login answer leaves in the session, and what the log keeps.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <ostream>
#include <string>

#include "api/net_mgr.h"
#include "sga.h"
#include "support/loopback_server.h"
#include "support/session_fixture.h"
#include "support/test_env.h"
#include "support/wait.h"

using namespace std::chrono_literals;
using sga::Endpoint;
using sgatest::Answer;
using sgatest::CallbackRecorder;
using sgatest::kLoginPath;
using sgatest::ReadLogs;
using sgatest::RecordedRequest;
using sgatest::Wide;

namespace {

// True when every byte of text is one of allowed.
bool OnlyOf(const std::string& text, const std::string& allowed) {
    return text.find_first_not_of(allowed) == std::string::npos;
}

// The login flag as a result callback of a login answer saw it.
std::atomic<int> flagInCallback{-1};
void SGA_CALL RecordWithFlag(int event, int code, const SGA_WCHAR* text) {
    if (event == 2 || event == 32 || event == 33) flagInCallback = SGA_IsLogin();
    CallbackRecorder::Instance().Push(event, code, text);
}

// Holds a request's answer back until the test has looked at the state.
struct Gate {
    std::promise<void> promise;
    std::shared_future<void> future = promise.get_future().share();
    void Open() { promise.set_value(); }
};

// The field as it stands in a form body, not decoded.
std::string RawField(const std::string& body, const std::string& name) {
    const std::string key = name + "=";
    std::size_t start = body.rfind(key, 0) == 0 ? 0 : body.find("&" + key);
    if (start == std::string::npos) return "<absent>";
    start = body.find('=', start) + 1;
    const std::size_t end = body.find('&', start);
    return body.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

class LoginTest : public sgatest::SessionFixture {
protected:
    void SetUp() override { ASSERT_TRUE(Connect(sgatest::kHostPort | sgatest::kInitUrl, kLoginPath, &RecordWithFlag)); }

    // As the shared one, and the call makes exactly one request.
    template <class Call>
    RecordedRequest CallAndWait(const std::string& path, Answer answer, Call call) {
        const std::size_t requests = server_.RequestCount();
        RecordedRequest request = SessionFixture::CallAndWait(path, std::move(answer), call);
        EXPECT_EQ(server_.RequestCount(), requests + 1);
        return request;
    }

    RecordedRequest LoginAndWait(const char16_t* user, const char16_t* password, int type, Answer answer) {
        return CallAndWait(kLoginPath, std::move(answer), [&] { return SGA_Login(user, password, type); });
    }
};

TEST_F(LoginTest, IsLoginBeforeAnythingElseIsZero) {
    EXPECT_EQ(SGA_IsLogin(), 0);
}

TEST_F(LoginTest, AccountLoginFormHoldsEveryFieldAndNoValueAddsOne) {
    SGA_SetInitUrl(u"http://back.example/cb?a=1&b=2", 1);
    SGA_SetInitUrl(u"n+1", 2);
    InitProject(u"proj", u"se&cr=et%");
    const auto request = LoginAndWait(u"user&loginType=9", u"秘密", 0, Answer::Ok("{}"));

    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, kLoginPath);
    EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
    // MD5 of the CP936 bytes C3 D8 C3 DC of the password.
    EXPECT_EQ(request.body, "project_id=proj&project_secret=se%26cr%3Det%25"
                            "&sredirect_uri=http://back.example/cb?a%3D1%26b%3D2&notify_uri=n%2B1&equipId=" +
                                equipId_ +
                                "&response_type=post&username=user%26loginType%3D9"
                                "&userpwd=2cef1ee9a4d9532a5649956b87d83948&loginType=0");
    // A standard form decoder reads back exactly what the application gave.
    const auto fields = sgatest::DecodeForm(request.body);
    ASSERT_EQ(fields.size(), 9u);
    EXPECT_EQ(request.FormValue("username"), "user&loginType=9");
    EXPECT_EQ(request.FormValue("project_secret"), "se&cr=et%");
    EXPECT_EQ(request.FormValue("loginType"), "0");

    const auto session = Session();
    EXPECT_EQ(session.userName, "user&loginType=9");
    EXPECT_EQ(session.loginType, 0);
}

TEST_F(LoginTest, BodyGrowsWithItsValues) {
    InitProject(u"p", u"s");
    const std::string longName(20000, 'u');
    const auto request = LoginAndWait(Wide(longName).c_str(), u"pw", -7, Answer::Ok("{}"));
    EXPECT_EQ(request.FormValue("username"), longName);
    EXPECT_EQ(request.FormValue("loginType"), "-7");
    EXPECT_EQ(request.FormValue("userpwd").size(), 32u);
}

TEST_F(LoginTest, LoginUrlHoldingAWholeUrlIsUsedUnchanged) {
    SGA_SetInitUrl(Wide(server_.Url("/elsewhere/login?x=1")).c_str(), 5);
    SGA_Login(u"u", u"p", 0);
    ASSERT_TRUE(server_.WaitForRequests(1, 10s));
    EXPECT_EQ(server_.Requests()[0].target, "/elsewhere/login?x=1");
}

// How "userpwd" travels by login type and AccPswType.
struct PasswordCase {
    const char* name;
    const char* ini;  // INI file content, or nullptr for none
    int loginType;
    bool digest;      // MD5 of the CP936 bytes, otherwise the password itself
};
void PrintTo(const PasswordCase& c, std::ostream* os) { *os << c.name; }

class LoginPassword : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(LoginPassword, UserpwdAsSent) {
    sgatest::TestEnvironment env;
    if (GetParam().ini != nullptr) env.WriteIni(GetParam().ini);
    sgatest::LoopbackServer server;
    SGA_SetInitUrl(Wide(server.Url(kLoginPath)).c_str(), 5);
    ASSERT_EQ(SGA_Login(u"13800000000", u"秘密", GetParam().loginType), 0);
    ASSERT_TRUE(server.WaitForRequests(1, 10s));
    const auto request = server.Requests()[0];
    const std::string sent = request.FormValue("userpwd");
    if (GetParam().digest) {
        EXPECT_EQ(sent.size(), 32u);
        EXPECT_TRUE(OnlyOf(sent, "0123456789abcdef")) << sent;
        EXPECT_EQ(sent, "2cef1ee9a4d9532a5649956b87d83948");
    } else {
        EXPECT_EQ(sent, "秘密");  // the ANSI text, turned into UTF-8 for the wire
    }
    EXPECT_EQ(request.FormValue("loginType"), std::to_string(GetParam().loginType));
}

INSTANTIATE_TEST_SUITE_P(
    Types, LoginPassword,
    ::testing::Values(PasswordCase{"AccountNoSetting", nullptr, 0, true},
                      PasswordCase{"OtherTypeNoSetting", nullptr, 2, true},
                      PasswordCase{"AccountSettingZero", "[OpenApiURL]\nAccPswType=0\n", 0, true},
                      PasswordCase{"AccountSettingOne", "[OpenApiURL]\nAccPswType=1\n", 0, false},
                      PasswordCase{"OtherTypeSettingOne", "[OpenApiURL]\nAccPswType=1\n", 5, false},
                      PasswordCase{"MobileNoSetting", nullptr, 3, false},
                      PasswordCase{"MobileSettingOne", "[OpenApiURL]\nAccPswType=1\n", 3, false}),
    [](const ::testing::TestParamInfo<PasswordCase>& info) { return std::string(info.param.name); });

// Login type 1 without any credential is refused before any request, and
// leaves the certificate user name and the login type of earlier logins.
struct MissingCase {
    const char* name;
    const char16_t* user;
    const char16_t* password;
};
void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class LoginMissingCredentials : public LoginTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(LoginMissingCredentials, Returns5100AndSendsNothing) {
    InitProject(u"p", u"s");
    // A certificate login (the text need not be a certificate: the user name
    // is kept before any parsing), then a mobile login, so that the refused
    // call meets a certificate user name and a login type other than 1.
    LoginAndWait(u"QUJD", u"pw", 1, Answer::Ok("{\"token\":\"c\"}"));
    ASSERT_EQ(SGA_IsLogin(), 1);
    ASSERT_EQ(Session().certUserName, "QUJD");
    LoginAndWait(u"13800000000", u"pw", 3, Answer::Ok("{\"token\":\"t\"}"));
    ASSERT_EQ(SGA_IsLogin(), 1);
    server_.Clear();

    EXPECT_EQ(SGA_Login(GetParam().user, GetParam().password, 1), SGA_MISSING_ARGUMENT);
    EXPECT_EQ(SGA_IsLogin(), 0);
    const auto session = Session();
    EXPECT_EQ(session.userName, "");
    EXPECT_EQ(session.loginType, 3);           // kept from the mobile login
    EXPECT_EQ(session.certUserName, "QUJD");  // kept from the certificate login
    EXPECT_EQ(session.token, "t");
    // A later request is the first one the server sees.
    SGA_GetSelfInfo();
    ASSERT_TRUE(server_.WaitForRequests(1, 10s));
    EXPECT_EQ(server_.Requests()[0].path, "/openapi/rest/account/info");
    EXPECT_EQ(server_.RequestCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoginMissingCredentials,
                         ::testing::Values(MissingCase{"BothNull", nullptr, nullptr},
                                           MissingCase{"EmptyAndNull", u"", nullptr},
                                           MissingCase{"NullAndEmpty", nullptr, u""},
                                           MissingCase{"BothEmpty", u"", u""}),
                         [](const ::testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

TEST_F(LoginTest, CertificateLoginWithOneCredentialIsSent) {
    EXPECT_EQ(SGA_Login(nullptr, u"pw", 1), 0);
    ASSERT_TRUE(server_.WaitForRequests(1, 10s));
    EXPECT_EQ(RawField(server_.Requests()[0].body, "username"), "");
    EXPECT_EQ(RawField(server_.Requests()[0].body, "userpwd"), "pw");
}

// What an answer of each shape leaves in the session. Before it, an earlier
// answer left the token "old" and the flag cleared.
struct AnswerCase {
    const char* name;
    std::string body;
    bool loggedIn;
    std::string token;  // ANSI text
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class LoginAnswer : public LoginTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(LoginAnswer, SessionAfterTheAnswer) {
    InitProject(u"p", u"s");
    LoginAndWait(u"u", u"p", 0, Answer::Ok("{\"errCode\":1,\"token\":\"old\"}"));
    ASSERT_EQ(Session().token, "old");
    flagInCallback = -1;

    server_.Enqueue(kLoginPath, Answer::Ok(GetParam().body));
    ASSERT_EQ(SGA_Login(u"u", u"p", 0), 0);
    ASSERT_TRUE(recorder().WaitForCount(2, 10s));
    EXPECT_EQ(server_.RequestCount(), 2u);
    const auto events = recorder().Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].event, 2);
    EXPECT_EQ(events[1].code, 0);
    // The answer step ran before the callback.
    EXPECT_EQ(flagInCallback.load(), GetParam().loggedIn ? 1 : 0);
    EXPECT_EQ(SGA_IsLogin(), GetParam().loggedIn ? 1 : 0);
    EXPECT_EQ(Session().token, GetParam().token);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, LoginAnswer,
    ::testing::Values(AnswerCase{"NoErrCode", "{\"token\":\"abc\"}", true, "abc"},
                      AnswerCase{"NoErrCodeNoToken", "{\"msg\":\"ok\"}", true, ""},
                      AnswerCase{"ErrCodeZero", "{\"errCode\":0,\"token\":\"abc\"}", true, "abc"},
                      AnswerCase{"ErrCodeOneWithToken", "{\"errCode\":1,\"token\":\"t1\"}", false, "t1"},
                      AnswerCase{"ErrCodeOneNoToken", "{\"errCode\":1}", false, ""},
                      AnswerCase{"ErrCodeNegative", "{\"errCode\":-3,\"token\":\"t\"}", false, "t"},
                      AnswerCase{"NotJson", "<html>busy</html>", false, "old"},
                      AnswerCase{"TopLevelArray", "[{\"token\":\"x\"}]", false, "old"},
                      AnswerCase{"TopLevelString", "\"token\"", false, "old"},
                      AnswerCase{"ErrCodeNull", "{\"errCode\":null,\"token\":\"t\"}", true, "t"},
                      AnswerCase{"ErrCodeFalse", "{\"errCode\":false,\"token\":\"t\"}", true, "t"},
                      AnswerCase{"ErrCodeTrue", "{\"errCode\":true,\"token\":\"t\"}", false, "t"},
                      AnswerCase{"ErrCodeRealCutToZero", "{\"errCode\":0.9,\"token\":\"t\"}", true, "t"},
                      AnswerCase{"ErrCodeRealCutToOne", "{\"errCode\":1.5,\"token\":\"t\"}", false, "t"},
                      AnswerCase{"ErrCodeStringZero", "{\"errCode\":\"0\",\"token\":\"t\"}", false, "t"},
                      AnswerCase{"ErrCodeObject", "{\"errCode\":{},\"token\":\"t\"}", false, "t"},
                      AnswerCase{"ErrCodeArray", "{\"errCode\":[0],\"token\":\"t\"}", false, "t"},
                      AnswerCase{"ErrCodeBeyond32Bits", "{\"errCode\":4294967296,\"token\":\"t\"}", false, "t"},
                      AnswerCase{"ErrCodeRealBeyond32Bits", "{\"errCode\":1e12,\"token\":\"t\"}", false, "t"},
                      AnswerCase{"TokenNull", "{\"token\":null}", true, ""},
                      AnswerCase{"TokenNumber", "{\"token\":12345}", true, "12345"},
                      AnswerCase{"TokenBoolean", "{\"token\":true}", true, "true"},
                      AnswerCase{"TokenArray", "{\"token\":[\"a\"]}", true, ""},
                      AnswerCase{"TokenObject", "{\"token\":{\"a\":1}}", true, ""},
                      AnswerCase{"TokenChineseHeldAsAnsi", "{\"token\":\"令牌\"}", true, "\xC1\xEE\xC5\xC6"}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST_F(LoginTest, FailedLoginRequestLeavesTokenAndClearedFlag) {
    InitProject(u"p", u"s");
    LoginAndWait(u"u", u"p", 0, Answer::Ok("{\"token\":\"kept\"}"));
    ASSERT_EQ(SGA_IsLogin(), 1);
    SGA_SetInitUrl(Wide("http://127.0.0.1:" + std::to_string(sgatest::RefusedPort()) + kLoginPath).c_str(), 5);
    ASSERT_EQ(SGA_Login(u"u", u"p", 0), 0);
    ASSERT_TRUE(recorder().WaitForCount(2, 10s));
    EXPECT_NE(recorder().Events()[1].code, 0);
    EXPECT_EQ(SGA_IsLogin(), 0);
    EXPECT_EQ(Session().token, "kept");
}

TEST_F(LoginTest, LoginClearsTheFlagAtOnce) {
    InitProject(u"p", u"s");
    LoginAndWait(u"u", u"p", 0, Answer::Ok("{\"token\":\"t\"}"));
    ASSERT_EQ(SGA_IsLogin(), 1);

    auto gate = std::make_shared<Gate>();
    server_.SetHandler([gate](const RecordedRequest&) {
        gate->future.wait_for(10s);
        return Answer::Ok("{\"token\":\"t2\"}");
    });
    ASSERT_EQ(SGA_Login(u"u", u"p", 0), 0);
    EXPECT_EQ(SGA_IsLogin(), 0);
    gate->Open();
    ASSERT_TRUE(recorder().WaitForCount(2, 10s));
    EXPECT_EQ(SGA_IsLogin(), 1);
    EXPECT_EQ(Session().token, "t2");
}

TEST_F(LoginTest, LogoutClearsTheFlagAtOnceAndTheOldTokenTravelsOn) {
    sga::Manager().settings().Set(Endpoint::LogoutUrl, "/logout");
    InitProject(u"proj", u"sec");
    LoginAndWait(u"u", u"p", 0, Answer::Ok("{\"token\":\"tok&1=x\"}"));
    ASSERT_EQ(SGA_IsLogin(), 1);

    auto gate = std::make_shared<Gate>();
    server_.SetHandler([gate](const RecordedRequest&) {
        gate->future.wait_for(10s);
        return Answer::Ok("{\"errCode\":0,\"token\":\"from-logout\"}");
    });
    ASSERT_EQ(SGA_Logout(), 0);
    EXPECT_EQ(SGA_IsLogin(), 0);
    gate->Open();
    ASSERT_TRUE(recorder().WaitForCount(2, 10s));
    const auto events = recorder().Events();
    EXPECT_EQ(events[1].event, 3);
    EXPECT_EQ(events[1].Utf8(), "{\"errCode\":0,\"token\":\"from-logout\"}");

    const auto logout = server_.Requests().back();
    EXPECT_EQ(logout.path, "/logout");
    EXPECT_EQ(logout.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(logout.body, "project_id=proj&project_secret=sec&equipId=" + equipId_ + "&token=tok%261%3Dx");
    EXPECT_EQ(logout.FormValue("token"), "tok&1=x");
    // The logout answer changes nothing.
    EXPECT_EQ(SGA_IsLogin(), 0);
    EXPECT_EQ(Session().token, "tok&1=x");

    server_.SetHandler(nullptr);
    const auto next = CallAndWait("/openapi/rest/account/info", Answer::Ok("{}"), [] { return SGA_GetSelfInfo(); });
    EXPECT_NE(next.body.find("\"token\":\"tok&1=x\""), std::string::npos) << next.body;
}

TEST_F(LoginTest, LogoutBodyIsNotCut) {
    sga::Manager().settings().Set(Endpoint::LogoutUrl, "/logout");
    InitProject(u"p", u"s");
    const std::string token(3000, 'k');
    LoginAndWait(u"u", u"p", 0, Answer::Ok("{\"token\":\"" + token + "\"}"));
    const auto logout = CallAndWait("/logout", Answer::Ok("{}"), [] { return SGA_Logout(); });
    EXPECT_EQ(logout.FormValue("token"), token);
}

TEST_F(LoginTest, LogNeverHoldsPasswordSecretOrToken) {
    const std::string refused = "127.0.0.1:" + std::to_string(sgatest::RefusedPort());
    sga::Manager().settings().Set(Endpoint::LogoutUrl, "/logout");
    InitProject(u"proj", u"Proj-Secret-42");
    LoginAndWait(u"u", u"p", 0, Answer::Ok("{\"token\":\"Token-Secret-99\"}"));
    ASSERT_EQ(Session().token, "Token-Secret-99");

    // From here on every request is refused and logged.
    SGA_SetInitUrl(Wide(refused).c_str(), 4);
    recorder().Clear();
    SGA_Login(u"13800000000", u"Mobile-Pass-77", 3);
    SGA_Login(u"account", u"Account-Pass-55", 0);
    SGA_Logout();
    SGA_GetSelfInfo();
    SGA_ThirdPartyLogin(u"app-key");
    ASSERT_TRUE(recorder().WaitForCount(5, 10s));
    const auto logged = [&] {
        const std::string log = ReadLogs(env_);
        return log.find("userpwd=***&loginType=3") != std::string::npos &&
               log.find("userpwd=***&loginType=0") != std::string::npos &&
               log.find("&token=***") != std::string::npos && log.find("\"token\":\"***\"") != std::string::npos &&
               log.find("\"projectSecret\":\"***\"") != std::string::npos;
    };
    ASSERT_TRUE(sgatest::WaitUntil(logged, 10s)) << ReadLogs(env_);
    const std::string log = ReadLogs(env_);
    EXPECT_NE(log.find("project_secret=***"), std::string::npos);
    for (const char* secret : {"Proj-Secret-42", "Mobile-Pass-77", "Account-Pass-55", "Token-Secret-99"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << "\n" << log;
}

}  // namespace
