// Texts the wire cannot show exactly: the compact body writer, masked bodies
// for the log and the masked HTTP trace.
#include <gtest/gtest.h>

#include <json/json.h>

#include <string>
#include <vector>

#include "support/form_value.h"
#include "support/json_body.h"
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

// The body writer the requests use writes what the value tree and the
// compact writer write for the same members, byte for byte.
TEST(CompactJson, TheDirectBodyWriterWritesWhatTheCompactWriterWrites) {
    std::vector<std::string> texts = {"", "plain", "\xBA\xCF\xCD\xAC", "a\"b\\c/", "tab\there", "\x7f\x80\xff",
                                      std::string("nul\0inside", 10)};
    for (int byte = 0; byte < 256; ++byte) texts.push_back(std::string(1, static_cast<char>(byte)) + "x");
    for (const std::string& text : texts) {
        Json::Value tree(Json::objectValue);
        sga::JsonBody body;
        tree["token"] = text;
        body.String("token", text);
        tree["fileKey"] = "k";
        body.String("fileKey", "k");
        EXPECT_EQ(body.Text(), sga::WriteCompactJson(tree)) << "text " << static_cast<int>(text.empty() ? -1 : text[0]);
    }
    // Names in byte order (upper case before lower, "_" between), a later
    // member replacing an earlier, numbers, reals, nested values.
    Json::Value tree(Json::objectValue);
    sga::JsonBody body;
    Json::Value nested(Json::objectValue);
    nested["b"] = Json::Value(Json::arrayValue);
    nested["b"].append(1);
    nested["b"].append("\xBA");
    nested["a"] = Json::Value();
    const int numbers[] = {0, -1, 2147483647, -2147483647 - 1};
    for (int i = 0; i < 4; ++i) {
        const std::string name = std::string(1, "Za_z"[i]) + "n";
        tree[name] = numbers[i];
        body.Int(name.c_str(), numbers[i]);
    }
    tree["md5"] = "first";
    body.String("md5", "first");
    tree["md5"] = "second";
    body.String("md5", "second");
    tree["posX"] = 100.25;
    body.Value("posX", Json::Value(100.25));
    tree["prints"] = nested;
    body.Value("prints", nested);
    EXPECT_EQ(body.Text(), sga::WriteCompactJson(tree));
    EXPECT_EQ(sga::JsonBody().Text(), sga::WriteCompactJson(Json::Value(Json::objectValue)));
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
