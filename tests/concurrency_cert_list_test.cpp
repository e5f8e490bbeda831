// The encryption-certificate list used from several application threads at
// once: every result is one of the documented ones, every list that is sent
// holds only entries that were accepted, and no entry is sent twice.
#include <gtest/gtest.h>

#include <json/json.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sga.h"
#include "support/loopback_server.h"
#include "support/session_fixture.h"
#include "support/test_env.h"
#include "support/wait.h"

using namespace std::chrono_literals;
using sgatest::Wide;

namespace {

TEST(ConcurrencyCertList, ThreadsSharingTheListNeverSendAnEntryTwice) {
    sgatest::TestEnvironment env;
    sgatest::LoopbackServer server;
    ASSERT_TRUE(sgatest::PointAt(server, sgatest::kSealManagement));

    constexpr int kThreads = 6;
    constexpr int kRounds = 40;
    std::atomic<int> finished{0};
    std::atomic<int> unexpected{0};
    std::vector<std::vector<std::string>> accepted(kThreads);

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                int handle = 0;
                if (SGA_GetEncryptCert_Init(&handle) != 0 || handle != 1) ++unexpected;
                for (int k = 0; k < 2; ++k) {
                    const std::string code = "T" + std::to_string(t) + "-" + std::to_string(round) + "-" +
                                             std::to_string(k);
                    const std::u16string wide = Wide(code);
                    const int result = SGA_GetEncryptCert_Update(1, wide.c_str(), k);
                    if (result == 0) {
                        accepted[t].push_back(code);
                    } else if (result != SGA_NO_SUCH_KIND) {
                        ++unexpected;
                    }
                }
                const int result = SGA_GetEncryptCert_Finish(1);
                if (result == 0) {
                    ++finished;
                } else if (result != SGA_NO_SUCH_KIND) {
                    ++unexpected;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(unexpected.load(), 0);
    ASSERT_GT(finished.load(), 0);
    ASSERT_TRUE(server.WaitForRequests(static_cast<std::size_t>(finished.load()), 60s));

    std::set<std::string> acceptedCodes;
    for (const auto& codes : accepted) acceptedCodes.insert(codes.begin(), codes.end());
    std::set<std::string> sentCodes;
    const auto requests = server.Requests();
    EXPECT_EQ(requests.size(), static_cast<std::size_t>(finished.load()));
    for (const auto& request : requests) {
        EXPECT_EQ(request.path, "/kssign/rest/account!getCerts");
        Json::Value body;
        Json::Reader reader;
        ASSERT_TRUE(reader.parse(request.body, body)) << request.body;
        const Json::Value& list = body["receiverList"];
        ASSERT_TRUE(list.isArray());
        EXPECT_GE(list.size(), 1u);
        for (const auto& receiver : list) {
            const std::string code = receiver["code"].asString();
            EXPECT_EQ(acceptedCodes.count(code), 1u) << code;
            EXPECT_TRUE(sentCodes.insert(code).second) << "sent twice: " << code;
        }
    }
}

}  // namespace
