// Texts the wire cannot show exactly: the compact body writer, masked bodies
// for the log and the masked HTTP trace.
#include <gtest/gtest.h>

#include <json/json.h>

#include "support/form_value.h"
#include "support/json_writer.h"
#include "transport/body_mask.h"
#include "transport/curl/curl_trace.h"

namespace {

TEST(CompactJson, AscendingMembersRawAnsiBytesAndOneLineBreak) {
    Json::Value body(Json::objectValue);
    body["token"] = "t";
    body["md5"] = "m";
    body["equipId"] = "e";
    body["name"] = "\xBA\xCF\xCD\xAC";
    body["n"] = -1;
    body["x"] = 100.5;
    body["q"] = "a\"b\\c/\x01";
    EXPECT_EQ(sga::WriteCompactJson(body),
              "{\"equipId\":\"e\",\"md5\":\"m\",\"n\":-1,\"name\":\"\xBA\xCF\xCD\xAC\",\"q\":\"a\\\"b\\\\c/\\u0001\","
              "\"token\":\"t\",\"x\":100.5}\n");
}

TEST(BodyMask, CredentialsAreHiddenInFormsAndJson) {
    struct Case {
        const char* body;
        const char* masked;
    };
    const Case cases[] = {
        {"project_id=p&project_secret=s&userpwd=u&loginType=0", "project_id=p&project_secret=***&userpwd=***&loginType=0"},
        {"token=abc", "token=***"},
        {"tokenx=abc&xtoken=d", "tokenx=abc&xtoken=d"},
        {"{\"equipId\":\"e\",\"projectSecret\":\"s\\\"q\",\"signPwd\":\"p\",\"token\":\"t\"}\n",
         "{\"equipId\":\"e\",\"projectSecret\":\"***\",\"signPwd\":\"***\",\"token\":\"***\"}\n"},
        {"{\"a\":\"token\",\"token\":12}", "{\"a\":\"token\",\"token\":\"***\"}"},
        {"[{\"token\" : \"t\"}]", "[{\"token\" : \"***\"}]"},
    };
    for (const auto& c : cases) EXPECT_EQ(sga::MaskBody(c.body), c.masked) << c.body;
}

TEST(TraceMask, CookieAndAuthorizationValuesAreHidden) {
    EXPECT_EQ(sga::MaskTraceHeaders("Host: x\r\nCookie: a=b\r\nset-cookie: s=1; Path=/\r\nAuthorization: Basic q\r\n"),
              "Host: x\r\nCookie: ***\r\nset-cookie: ***\r\nAuthorization: ***\r\n");
}

TEST(TraceMask, CookieEngineNotesHideTheirValues) {
    EXPECT_EQ(sga::MaskTraceCookieNotes("Added cookie SID=\"topsecret42\" for domain 127.0.0.1, path /, expire 0\n"),
              "Added cookie SID=\"***\" for domain 127.0.0.1, path /, expire 0\n");
    EXPECT_EQ(sga::MaskTraceCookieNotes("Connected to 127.0.0.1\n"), "Connected to 127.0.0.1\n");
}

TEST(FormValue, EscapingKeepsFieldsIntact) {
    EXPECT_EQ(sga::EscapeFormValue("a&b=c+d%e f\xBA"), "a%26b%3Dc%2Bd%25e f\xBA");
    EXPECT_EQ(sga::PercentEncodeAll("a+b= -._~\xBA"), "a%2Bb%3D%20%2D%2E%5F%7E%BA");
}

}  // namespace
