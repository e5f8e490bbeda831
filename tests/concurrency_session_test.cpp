// Login answers arriving on delivery threads while other threads compose
// requests from the session and read it: every composed request carries one
// whole token with its own digest, and nothing races.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api/net_mgr.h"
#include "sga.h"
#include "support/digest.h"
#include "support/json_writer.h"
#include "support/loopback_server.h"
#include "support/session_fixture.h"
#include "support/test_env.h"
#include "support/wait.h"

using namespace std::chrono_literals;
using sga::Endpoint;
using sgatest::Answer;
using sgatest::kLoginPath;
using sgatest::RecordedRequest;

namespace {

constexpr const char* kAppLoginPath = "/openapi/rest/authorize/appLogin";
constexpr const char* kInfoPath = "/openapi/rest/account/info";

// Counted with atomics only: a delivery thread may still be leaving the callback
// while the process exits, and atomics need no destruction.
std::atomic<int> delivered{0};
std::atomic<int> failures{0};
void SGA_CALL Count(int, int code, const SGA_WCHAR*) {
    if (code != 0) failures.fetch_add(1);
    delivered.fetch_add(1);
}

bool WaitForDeliveries(int n) {
    return sgatest::WaitUntil([n] { return delivered.load() >= n; }, 60s);
}

TEST(ConcurrencySession, AnswersOnDeliveryThreadsWhileOtherThreadsComposeAndRead) {
    sgatest::TestEnvironment env;
    sgatest::LoopbackServer server;
    int id = 0;
    SGA_SetCallback(&Count, &id, 0, 0);
    sgatest::PointAt(server, sgatest::kHostPort | sgatest::kInitUrl, kLoginPath);
    sga::Manager().settings().Set(Endpoint::LogoutUrl, "/logout");
    ASSERT_EQ(SGA_Init(u"proj", u"sec"), 0);
    ASSERT_TRUE(WaitForDeliveries(1));
    const std::string equipId = sga::Manager().project().EquipId();

    // Each login answer hands out a fresh token; every other one refuses the
    // login but still replaces the token.
    std::atomic<int> issued{0};
    server.SetHandler([&issued](const RecordedRequest& request) {
        if (request.path == kLoginPath || request.path == kAppLoginPath) {
            const int n = issued.fetch_add(1);
            return Answer::Ok("{\"errCode\":" + std::to_string(n % 2) + ",\"token\":\"tok-" + std::to_string(n) + "\"}");
        }
        return Answer::Ok("{}");
    });

    constexpr int kLogins = 25;
    constexpr int kReads = 40;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < kLogins; ++i) SGA_Login(u"13800000000", u"p", 3);
    });
    threads.emplace_back([&] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < kLogins; ++i) SGA_ThirdPartyLogin(u"k");
    });
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < kReads; ++i) {
                SGA_GetSelfInfo();
                const sga::SessionSnapshot snapshot = sga::Manager().session().Snapshot();
                EXPECT_TRUE(snapshot.token.empty() || snapshot.token.rfind("tok-", 0) == 0) << snapshot.token;
                SGA_IsLogin();
                if (i % 8 == 0) SGA_Logout();
            }
        });
    }
    go = true;
    for (auto& thread : threads) thread.join();

    const int expected = 1 + 2 * kLogins + 2 * kReads + 2 * (kReads / 8);
    ASSERT_TRUE(WaitForDeliveries(expected)) << delivered.load();
    EXPECT_EQ(failures.load(), 0);

    std::set<std::string> tokens = {""};
    for (int n = 0; n < issued.load(); ++n) tokens.insert("tok-" + std::to_string(n));
    int infos = 0;
    for (const auto& request : server.Requests()) {
        if (request.path != kInfoPath) continue;
        ++infos;
        Json::Value body;
        ASSERT_TRUE(sga::ParseJson(request.body, &body)) << request.body;
        const std::string token = body["token"].asString();
        EXPECT_EQ(tokens.count(token), 1u) << token;
        EXPECT_EQ(body["md5"].asString(), sga::Md5Hex(equipId + token)) << request.body;
        EXPECT_EQ(body["equipId"].asString(), equipId);
    }
    EXPECT_EQ(infos, 2 * kReads);
    EXPECT_EQ(issued.load(), 2 * kLogins);
    EXPECT_EQ(tokens.count(sga::Manager().session().Token()), 1u);
}

}  // namespace
