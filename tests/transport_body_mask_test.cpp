// Credentials in the log of a failed request, for every shape of body: the
// application's own print-control log record is sent as the whole body, so
// it can carry JSON, a form or neither, with or without leading blanks.
// Every case is sent at once to a refused port and read back from the log.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "sga.h"
#include "support/loopback_server.h"
#include "support/session_fixture.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "transport/body_mask.h"

using namespace std::chrono_literals;
using sgatest::CallbackRecorder;
using sgatest::Wide;

namespace {

struct MaskCase {
    std::string body;    // as the application gives it
    std::string masked;  // as the log must show it
    std::string secret;  // text that must not reach the log
};

// Both shapes of body, with and without leading blanks, for every name that
// carries a credential. Each body carries its own number and secret, so
// that every line of the log can be told apart.
std::vector<MaskCase> ShapeCases() {
    std::vector<MaskCase> cases;
    int n = 0;
    for (const std::string name : {"project_secret", "projectSecret", "userpwd", "signPwd", "token"}) {
        const auto id = [&] { return std::to_string(++n); };
        const auto secret = [&] { return "Secret-" + std::to_string(n) + "-x"; };
        std::string i = id(), s = secret();
        cases.push_back({"{\"id\":" + i + ",\"" + name + "\":\"" + s + "\"}",
                         "{\"id\":" + i + ",\"" + name + "\":\"***\"}", s});
        i = id(), s = secret();
        cases.push_back({" \t\r\n{\"" + name + "\" : \"" + s + "\", \"id\":" + i + "}",
                         " \t\r\n{\"" + name + "\" : \"***\", \"id\":" + i + "}", s});
        i = id(), s = secret();
        cases.push_back({"id=" + i + "&" + name + "=" + s + "&after=1", "id=" + i + "&" + name + "=***&after=1", s});
        i = id(), s = secret();
        cases.push_back({"  " + name + "=" + s + "&id=" + i, "  " + name + "=***&id=" + i, s});
    }
    return cases;
}

// Values and spellings that must not let a secret through.
std::vector<MaskCase> HardCases() {
    return {
        // Every element of an array value, and a whole object value.
        {"{\"id\":50,\"token\":[\"Secret-A1\",\"Secret-A2\"],\"x\":1}", "{\"id\":50,\"token\":\"***\",\"x\":1}",
         "Secret-A"},
        {"{\"id\":51,\"signPwd\":{\"v\":\"Secret-O1\",\"w\":[\"}\"]},\"x\":2}", "{\"id\":51,\"signPwd\":\"***\",\"x\":2}",
         "Secret-O"},
        // A number, a member nested in an array, an escaped member name.
        {"[{\"id\":52,\"userpwd\":987654321}]", "[{\"id\":52,\"userpwd\":\"***\"}]", "987654321"},
        {"{\"id\":53,\"tok\\u0065n\":\"Secret-E1\"}", "{\"id\":53,\"tok\\u0065n\":\"***\"}", "Secret-E"},
        // A name that only holds a secret name stays as it is; a value that
        // reads like a name is only a value.
        {"{\"id\":54,\"tokens\":\"visible-54\",\"a\":\"token\"}", "{\"id\":54,\"tokens\":\"visible-54\",\"a\":\"token\"}",
         ""},
        // A form name as a form decoder reads it; an unclosed JSON value.
        {"id=55&to%6Ben=Secret-P1&user+pwd=visible", "id=55&to%6Ben=***&user+pwd=visible", "Secret-P"},
        {"{\"id\":56,\"projectSecret\":\"Secret-U1", "{\"id\":56,\"projectSecret\":\"***\"", "Secret-U"},
        // Neither JSON nor a form: nothing to mask, nothing changed.
        {"print log 57: token secret", "print log 57: token secret", ""},
        {"<log id=\"58\"><token>t</token></log>", "<log id=\"58\"><token>t</token></log>", ""},
    };
}

TEST(BodyMaskInTheLog, EveryShapeOfBodyIsMaskedByWhatItIs) {
    sgatest::TestEnvironment env;
    int callbackId = 0;
    ASSERT_EQ(SGA_SetCallback(&CallbackRecorder::Record, &callbackId, 0, 0), 0);
    const std::u16string refused = Wide("127.0.0.1:" + std::to_string(sgatest::RefusedPort()));
    ASSERT_EQ(SGA_SetInitUrl(refused.c_str(), 6), 0);

    std::vector<MaskCase> cases = ShapeCases();
    for (auto& c : HardCases()) cases.push_back(c);
    for (const auto& c : cases) ASSERT_EQ(SGA_UploadPrintCtrlLog(Wide(c.body).c_str()), 0) << c.body;
    ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(cases.size(), 30s));
    for (const auto& event : CallbackRecorder::Instance().Events()) EXPECT_EQ(event.code, 7);

    // Each failed request writes its masked body twice, after its delivery;
    // the log is a text file, so a line break reaches it as CR LF.
    const auto twice = [](const std::string& log, const std::string& body) {
        std::string line = "[ERROR] ";
        for (const char c : body) line += c == '\n' ? std::string("\r\n") : std::string(1, c);
        line += " [";
        const auto first = log.find(line);
        return first != std::string::npos && log.find(line, first + 1) != std::string::npos;
    };
    std::string log;
    sgatest::WaitUntil(
        [&] {
            log = sgatest::ReadLogs(env);
            for (const auto& c : cases)
                if (!twice(log, c.masked)) return false;
            return true;
        },
        10s);
    for (const auto& c : cases) {
        EXPECT_TRUE(twice(log, c.masked)) << "masked as: " << c.masked;
        if (!c.secret.empty()) {
            EXPECT_EQ(log.find(c.secret), std::string::npos) << c.secret;
        }
    }
}

TEST(BodyMask, EmptyAndBlankBodies) {
    // The application cannot send an empty record; the library's own
    // bodies never are empty either.
    EXPECT_EQ(sga::MaskBody(""), "");
    EXPECT_EQ(sga::MaskBody(" \r\n"), " \r\n");
    EXPECT_EQ(sga::MaskBody("&&token=x&"), "&&token=***&");
}

}  // namespace
