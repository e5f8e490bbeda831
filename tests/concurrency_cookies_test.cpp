// Cookies set by answers that arrive at the same time: none is lost, every
// later request sends them all, and the cookie file gets them all too.
#include <gtest/gtest.h>

#include <atomic>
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

// A kept handle whose cookies were the store's when it was last used is
// given the store again once another handle changed it meanwhile.
TEST(ConcurrencyCookies, AHandleKeptWhileAnotherChangedTheCookiesSendsTheNewOnes) {
    sgatest::TestEnvironment env;
    sgatest::LoopbackServer server;
    std::atomic<bool> release{false};
    server.SetHandler([&](const sgatest::RecordedRequest& request) {
        sgatest::Answer answer = sgatest::Answer::Ok("{}");
        if (request.path == "/set/a") answer.headers.push_back({"Set-Cookie", "a=1; Path=/"});
        if (request.path == "/set/b") answer.headers.push_back({"Set-Cookie", "b=2; Path=/"});
        if (request.path == "/held") sgatest::WaitUntil([&] { return release.load(); }, 10s);
        return answer;
    });
    int id = 0;
    SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    auto& recorder = CallbackRecorder::Instance();
    auto post = [&](const char* path) {
        sga::HttpPost(&sga::Manager(), 5, server.Url(path), "{}\n", sga::kContentJson);
    };
    // One handle gets a=1; it then waits in /held while a second one gets
    // b=2, and goes back to the pool last, so /check is sent on it.
    post("/set/a");
    ASSERT_TRUE(recorder.WaitForCount(1, 10s));
    post("/held");
    ASSERT_TRUE(sgatest::WaitUntil([&] { return server.Requests().size() == 2; }, 10s));
    post("/set/b");
    ASSERT_TRUE(recorder.WaitForCount(2, 10s));
    release = true;
    ASSERT_TRUE(recorder.WaitForCount(3, 10s));
    post("/check");
    ASSERT_TRUE(recorder.WaitForCount(4, 10s));
    std::string sent;
    for (const auto& request : server.Requests())
        if (request.path == "/check") sent = request.Header("Cookie");
    EXPECT_NE(("; " + sent + ";").find("; a=1;"), std::string::npos) << sent;
    EXPECT_NE(("; " + sent + ";").find("; b=2;"), std::string::npos) << sent;
}

}  // namespace
