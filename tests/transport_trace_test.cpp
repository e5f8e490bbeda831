// The HTTP trace: on Linux silent unless SGA_HTTP_TRACE=1 asks for it, and
// then on standard error with cookie values hidden and no body.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sga.h"
#include "platform/platform.h"
#include "support/loopback_server.h"
#include "support/post_and_wait.h"
#include "support/stderr_capture.h"
#include "support/test_env.h"
#include "transport/curl/curl_trace.h"

using sgatest::CallbackRecorder;

namespace {

// What standard error receives while two posts that exchange a cookie run.
std::string StandardErrorOfTwoPosts(const sgatest::TestEnvironment& env) {
    sgatest::LoopbackServer server;
    sgatest::Answer answer = sgatest::Answer::Ok("{\"answer\":\"body-text\"}");
    answer.headers.push_back({"Set-Cookie", "sid=cookie-value-42; Path=/"});
    server.SetDefaultAnswer(answer);
    int id = 0;
    SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    sgatest::StderrCapture capture(env.Root() + "stderr.txt");
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(sgatest::PostAndWait(server.Url("/traced"), "{\"secret\":\"request-body\"}\n").code, 0);
    return capture.Text();
}

TEST(HttpTrace, NothingReachesStandardErrorUnlessAskedFor) {
    sgatest::TestEnvironment env;
    unsetenv("SGA_HTTP_TRACE");
    EXPECT_EQ(StandardErrorOfTwoPosts(env), "");
}

TEST(HttpTrace, AskedForItGoesToStandardErrorWithCookiesHidden) {
    sgatest::TestEnvironment env;
    setenv("SGA_HTTP_TRACE", "1", 1);
    const std::string trace = StandardErrorOfTwoPosts(env);
    EXPECT_NE(trace.find("> POST /traced HTTP/1.1"), std::string::npos) << trace;
    EXPECT_NE(trace.find("< Set-Cookie: ***"), std::string::npos) << trace;
    EXPECT_NE(trace.find("\nCookie: ***\r\n"), std::string::npos) << trace;  // in the second request's head
    for (const char* hidden : {"cookie-value-42", "request-body", "body-text"})
        EXPECT_EQ(trace.find(hidden), std::string::npos) << hidden << "\n" << trace;
}

TEST(HttpTrace, OnlyOneAndZeroOverrideThePlatformDefault) {
    EXPECT_TRUE(sga::TraceWanted("1"));
    EXPECT_FALSE(sga::TraceWanted("0"));
    // Anything else gives the platform's default: off on Linux unless asked
    // for, on on Windows.
    const bool byDefault = sga::platform::HttpTraceOnByDefault();
    EXPECT_EQ(sga::TraceWanted(nullptr), byDefault);
    EXPECT_EQ(sga::TraceWanted(""), byDefault);
    EXPECT_EQ(sga::TraceWanted("yes"), byDefault);
}

}  // namespace
