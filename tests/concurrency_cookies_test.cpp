// Cookies set by answers that arrive at the same time: none is lost, every
// later request sends them all, and the cookie file gets them all too.
#include <gtest/gtest.h>

#include <string>

#include "api/net_mgr.h"
#include "sga.h"
#include "support/loopback_server.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "transport/http_transport.h"
#include "transport/request_task.h"

using namespace std::chrono_literals;
using sgatest::CallbackRecorder;

namespace {

constexpr int kRequests = 40;

TEST(ConcurrencyCookies, CookiesSetByConcurrentAnswersAreAllKept) {
    sgatest::TestEnvironment env;
    sgatest::LoopbackServer server;
    // /set/N answers with cookie cN; the answers wait a little, so that
    // the transfers overlap.
    server.SetHandler([](const sgatest::RecordedRequest& request) {
        sgatest::Answer answer = sgatest::Answer::Ok("{}");
        if (request.path.rfind("/set/", 0) == 0) {
            const std::string n = request.path.substr(5);
            answer.headers.push_back({"Set-Cookie", "c" + n + "=v" + n + "; Path=/"});
            answer.delayMs = 20;
        }
        return answer;
    });
    int id = 0;
    SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    for (int i = 0; i < kRequests; ++i)
        sga::HttpPost(&sga::Manager(), 5, server.Url("/set/" + std::to_string(i)), "{}\n", sga::kContentJson);
    ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(kRequests, 30s));

    sga::HttpPost(&sga::Manager(), 5, server.Url("/check"), "{}\n", sga::kContentJson);
    ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(kRequests + 1, 10s));
    std::string sent;
    for (const auto& request : server.Requests())
        if (request.path == "/check") sent = request.Header("Cookie");
    for (int i = 0; i < kRequests; ++i) {
        const std::string cookie = "c" + std::to_string(i) + "=v" + std::to_string(i);
        EXPECT_NE(("; " + sent + ";").find("; " + cookie + ";"), std::string::npos) << cookie << " in " << sent;
    }

    // The file follows within the write interval.
    const std::string path = env.TempFolder() + "curlpost.cookie";
    std::string jar;
    const bool complete = sgatest::WaitUntil(
        [&] {
            jar = sgatest::TestEnvironment::ReadFile(path);
            for (int i = 0; i < kRequests; ++i)
                if (jar.find("c" + std::to_string(i) + "\tv" + std::to_string(i)) == std::string::npos) return false;
            return true;
        },
        10s);
    EXPECT_TRUE(complete) << jar;
}

}  // namespace
