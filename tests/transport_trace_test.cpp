// The HTTP trace on Linux: silent unless SGA_HTTP_TRACE=1 asks for it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "api/net_mgr.h"
#include "sga.h"
#include "support/loopback_server.h"
#include "support/stderr_capture.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "transport/curl_trace.h"
#include "transport/http_transport.h"
#include "transport/request_task.h"

using namespace std::chrono_literals;
using sgatest::CallbackRecorder;

namespace {

TEST(HttpTrace, NothingReachesStandardErrorUnlessAskedFor) {
    sgatest::TestEnvironment env;
    unsetenv("SGA_HTTP_TRACE");
    sgatest::LoopbackServer server;
    sgatest::Answer answer = sgatest::Answer::Ok("{}");
    answer.headers.push_back({"Set-Cookie", "sid=abc; Path=/"});
    server.SetDefaultAnswer(answer);
    int id = 0;
    SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    sgatest::StderrCapture capture(env.Root() + "stderr.txt");
    for (std::size_t i = 1; i <= 2; ++i) {
        sga::HttpPost(&sga::Manager(), 5, server.Url("/quiet"), "{}\n", sga::kContentJson);
        ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(i, 10s));
    }
    EXPECT_EQ(capture.Text(), "");
}

TEST(HttpTrace, OnlyOneAndZeroOverrideThePlatformDefault) {
    EXPECT_TRUE(sga::TraceWanted("1"));
    EXPECT_FALSE(sga::TraceWanted("0"));
    // Linux: off unless asked for.
    EXPECT_FALSE(sga::TraceWanted(nullptr));
    EXPECT_FALSE(sga::TraceWanted(""));
    EXPECT_FALSE(sga::TraceWanted("yes"));
}

}  // namespace
