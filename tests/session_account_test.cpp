// Account information, the name search and the verification codes: the
// exact JSON bodies, their URLs and event numbers.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "api/net_mgr.h"
#include "sga.h"
#include "support/digest.h"
#include "support/loopback_server.h"
#include "support/session_fixture.h"

using sga::Endpoint;
using sgatest::Answer;
using sgatest::kLoginPath;

namespace {

// MD5 of the equipment id followed by the token, filled in per test.
constexpr const char* kEquip = "<E>";
constexpr const char* kMd5 = "<M>";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class AccountTest : public sgatest::SessionFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(Connect(sgatest::kHostPort | sgatest::kSealManagement | sgatest::kInitUrl, kLoginPath));
        ASSERT_NO_FATAL_FAILURE(InitProject(u"proj", u"sec"));
    }

    void LoginWithToken(const char16_t* user, int type, const std::string& token) {
        CallAndWait(kLoginPath, Answer::Ok("{\"token\":\"" + token + "\"}"), [&] { return SGA_Login(user, u"p", type); });
        ASSERT_EQ(sga::Manager().session().Token(), token);
    }

    // The expected body with the equipment id and the digest filled in.
    std::string Expected(const std::string& pattern, const std::string& token) const {
        return Replace(Replace(pattern, kEquip, equipId_), kMd5, sga::Md5Hex(equipId_ + token));
    }
};

struct BodyCase {
    const char* name;
    std::function<int()> call;
    std::string path;
    int event;
    std::string body;  // with <E> and <M> for the equipment id and the digest
};
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class AccountBody : public AccountTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(AccountBody, ExactBodyPathAndEvent) {
    // The second verification-code entry has no default path of its own.
    sga::Manager().settings().Set(Endpoint::SendCodeMobileUrlSecond, "/openapi/rest/mobile/random");
    LoginWithToken(u"u", 0, "tk-1");
    const auto request = CallAndWait(GetParam().path, Answer::Ok("{\"errCode\":0,\"msg\":\"ok\"}"), GetParam().call);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, GetParam().path);
    EXPECT_EQ(request.Header("Content-Type"), "application/json");
    EXPECT_EQ(request.body, Expected(GetParam().body, "tk-1"));
    const auto events = recorder().Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].event, GetParam().event);
    EXPECT_EQ(events[1].code, 0);
    EXPECT_EQ(events[1].Utf8(), "{\"errCode\":0,\"msg\":\"ok\"}");
}

INSTANTIATE_TEST_SUITE_P(
    Operations, AccountBody,
    ::testing::Values(
        BodyCase{"GetSelfInfo", [] { return SGA_GetSelfInfo(); }, "/openapi/rest/account/info", 5,
                 "{\"equipId\":\"<E>\",\"md5\":\"<M>\",\"token\":\"tk-1\"}\n"},
        BodyCase{"GetOtherUserInfo", [] { return SGA_GetOtherUserInfo(u"张三@例子.cn"); },
                 "/openapi/rest/account/otherinfo", 4,
                 "{\"email\":\"张三@例子.cn\",\"equipId\":\"<E>\",\"md5\":\"<M>\",\"token\":\"tk-1\"}\n"},
        BodyCase{"Random", [] { return SGA_Random(u"13800000000"); }, "/openapi/rest/mobile/random", 18,
                 "{\"equipId\":\"<E>\",\"md5\":\"<M>\",\"mobile\":\"13800000000\",\"token\":\"tk-1\"}\n"},
        BodyCase{"SendMobileRandom", [] { return SGA_SendMobileRandom(u"139", 1, -2); },
                 "/openapi/rest/mobile/random", 34,
                 "{\"equipId\":\"<E>\",\"isRegist\":-2,\"md5\":\"<M>\",\"mobile\":\"139\",\"noSend\":1,"
                 "\"token\":\"tk-1\"}\n"},
        BodyCase{"SearchByname", [] { return SGA_SearchByname(u"某公司 \"甲\""); },
                 "/kssign/rest/account!selectOrgOrPerByName", 26, "{\"name\":\"某公司 \\\"甲\\\"\"}\n"},
        BodyCase{"ValidateCode", [] { return SGA_ValidateCode(u"a@b.cn", u"139", u"1234"); },
                 "/openapi/rest/email/validate", 13,
                 "{\"code\":\"1234\",\"email\":\"a@b.cn\",\"equipId\":\"<E>\",\"mobile\":\"139\"}\n"}),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return std::string(info.param.name); });

TEST_F(AccountTest, BeforeLoginTheTokenIsEmptyAndTheDefaultPathIsKept) {
    ASSERT_EQ(sga::Manager().settings().Get(Endpoint::GetAccountInfoUrl), "");
    const auto request = CallAndWait("/openapi/rest/account/info", Answer::Ok("{}"), [] { return SGA_GetSelfInfo(); });
    EXPECT_EQ(request.body, Expected("{\"equipId\":\"<E>\",\"md5\":\"<M>\",\"token\":\"\"}\n", ""));
    EXPECT_EQ(sga::Manager().settings().Get(Endpoint::GetAccountInfoUrl), "/openapi/rest/account/info");
}

TEST_F(AccountTest, NullTextsAreSentEmpty) {
    auto request = CallAndWait("/openapi/rest/account/otherinfo", Answer::Ok("{}"), [] { return SGA_GetOtherUserInfo(nullptr); });
    EXPECT_EQ(request.body, Expected("{\"email\":\"\",\"equipId\":\"<E>\",\"md5\":\"<M>\",\"token\":\"\"}\n", ""));
    request = CallAndWait("/kssign/rest/account!selectOrgOrPerByName", Answer::Ok("{}"), [] { return SGA_SearchByname(nullptr); });
    EXPECT_EQ(request.body, "{\"name\":\"\"}\n");
    request = CallAndWait("/openapi/rest/mobile/random", Answer::Ok("{}"), [] { return SGA_Random(nullptr); });
    EXPECT_EQ(request.body, Expected("{\"equipId\":\"<E>\",\"md5\":\"<M>\",\"mobile\":\"\",\"token\":\"\"}\n", ""));
}

TEST_F(AccountTest, SearchNameHasNoLengthLimitWhileOtherTextsDo) {
    // 150,000 characters of two bytes each in CP936: beyond the 262,144-byte
    // limit of the ordinary conversion.
    const std::u16string longName(150000, u'名');
    std::string utf8;
    for (std::size_t i = 0; i < longName.size(); ++i) utf8 += "名";
    auto request = CallAndWait("/kssign/rest/account!selectOrgOrPerByName", Answer::Ok("{}"),
                               [&] { return SGA_SearchByname(longName.c_str()); });
    EXPECT_EQ(request.body, "{\"name\":\"" + utf8 + "\"}\n");
    request = CallAndWait("/openapi/rest/account/otherinfo", Answer::Ok("{}"),
                          [&] { return SGA_GetOtherUserInfo(longName.c_str()); });
    EXPECT_NE(request.body.find("{\"email\":\"\","), std::string::npos);
}

// Which address SGA_ValidateCode sends.
struct ValidateCase {
    const char* name;
    const char16_t* email;
    const char16_t* mobile;
    const char16_t* loginUser;  // nullptr: no login before
    int loginType;
    std::string body;
};
void PrintTo(const ValidateCase& c, std::ostream* os) { *os << c.name; }

class ValidateCodeAddress : public AccountTest, public ::testing::WithParamInterface<ValidateCase> {};

TEST_P(ValidateCodeAddress, Members) {
    if (GetParam().loginUser != nullptr) LoginWithToken(GetParam().loginUser, GetParam().loginType, "tk");
    const auto request = CallAndWait("/openapi/rest/email/validate", Answer::Ok("{}"), [&] {
        return SGA_ValidateCode(GetParam().email, GetParam().mobile, u"9876");
    });
    EXPECT_EQ(request.body, Expected(GetParam().body, "tk"));
    EXPECT_EQ(request.body.find("token"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValidateCodeAddress,
    ::testing::Values(
        ValidateCase{"EmailOnly", u"a@b.cn", nullptr, u"13800000000", 3,
                     "{\"code\":\"9876\",\"email\":\"a@b.cn\",\"equipId\":\"<E>\",\"mobile\":\"\"}\n"},
        ValidateCase{"MobileOnly", u"", u"139", u"u@x.cn", 0,
                     "{\"code\":\"9876\",\"email\":\"\",\"equipId\":\"<E>\",\"mobile\":\"139\"}\n"},
        ValidateCase{"NeitherAfterMobileLogin", nullptr, u"", u"13800000000", 3,
                     "{\"code\":\"9876\",\"equipId\":\"<E>\",\"mobile\":\"13800000000\"}\n"},
        ValidateCase{"NeitherAfterAccountLogin", u"", nullptr, u"u@x.cn", 0,
                     "{\"code\":\"9876\",\"email\":\"u@x.cn\",\"equipId\":\"<E>\"}\n"},
        ValidateCase{"NeitherAfterOtherLoginType", nullptr, nullptr, u"u@x.cn", 7,
                     "{\"code\":\"9876\",\"email\":\"u@x.cn\",\"equipId\":\"<E>\"}\n"},
        ValidateCase{"NeitherAfterCertificateLogin", nullptr, nullptr, u"QUI+", 1,
                     "{\"code\":\"9876\",\"email\":\"QUI%2B\",\"equipId\":\"<E>\"}\n"},
        ValidateCase{"NeitherBeforeAnyLogin", nullptr, nullptr, nullptr, 0,
                     "{\"code\":\"9876\",\"email\":\"\",\"equipId\":\"<E>\"}\n"}),
    [](const ::testing::TestParamInfo<ValidateCase>& info) { return std::string(info.param.name); });

}  // namespace
