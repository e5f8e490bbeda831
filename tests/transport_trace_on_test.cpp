// SGA_HTTP_TRACE=1: the HTTP library's trace on standard error, with cookie
// values hidden and no body. (A process of its own: the setting is read once.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "api/net_mgr.h"
#include "sga.h"
#include "support/loopback_server.h"
#include "support/stderr_capture.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "transport/http_transport.h"
#include "transport/request_task.h"

using namespace std::chrono_literals;
using sgatest::CallbackRecorder;

namespace {

// Two posts go to one loopback server; its answer to the first sets a cookie that the second must
// send back, so the trace has a cookie line in each direction to check.
TEST(HttpTraceOn, TraceGoesToStandardErrorWithCookiesHidden) {
    sgatest::TestEnvironment env;
    setenv("SGA_HTTP_TRACE", "1", 1);
    sgatest::LoopbackServer server;
    sgatest::Answer answer = sgatest::Answer::Ok("{\"answer\":\"body-text\"}");
    answer.headers.push_back({"Set-Cookie", "sid=cookie-value-42; Path=/"});
    server.SetDefaultAnswer(answer);
    int id = 0;
    SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    sgatest::StderrCapture capture(env.Root() + "stderr.txt");
    // Starts at 1 because i is also the callback count to wait for: 1, then 2. Without that wait
    // the second request could leave before the first answer's cookie arrives.
    for (std::size_t i = 1; i <= 2; ++i) {
        sga::HttpPost(&sga::Manager(), 5, server.Url("/traced"), "{\"secret\":\"request-body\"}\n",
                      sga::kContentJson);
        ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(i, 10s));
    }
    const std::string trace = capture.Text();
    EXPECT_NE(trace.find("> POST /traced HTTP/1.1"), std::string::npos) << trace;
    EXPECT_NE(trace.find("< Set-Cookie: ***"), std::string::npos) << trace;
    // The leading newline matters: without it, the text would also match inside "Set-Cookie: ***".
    EXPECT_NE(trace.find("\nCookie: ***\r\n"), std::string::npos) << trace;  // in the second request's head
    // One marker each for the cookie value, the posted body and the answer's body.
    for (const char* hidden : {"cookie-value-42", "request-body", "body-text"})
        EXPECT_EQ(trace.find(hidden), std::string::npos) << hidden << "\n" << trace;
}

}  // namespace
