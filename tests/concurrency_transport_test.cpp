// Many requests at once from several application threads: every outcome is
// delivered exactly once, to the callback that was current when its request
// was made.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/net_mgr.h"
#include "sga.h"
#include "support/loopback_server.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "transport/http_transport.h"
#include "transport/request_task.h"

using namespace std::chrono_literals;

namespace {

constexpr int kCallbacks = 3;
constexpr int kThreads = 4;
constexpr int kPerThread = 25;  // 3 x 4 x 25 = 300 requests

std::mutex seenMutex;
std::map<std::string, std::vector<int>> seen;  // marker -> callbacks that received it

template <int N>
void SGA_CALL Receive(int, int code, const SGA_WCHAR* text) {
    std::u16string wide(reinterpret_cast<const char16_t*>(text));
    std::string marker(wide.begin(), wide.end());
    std::lock_guard<std::mutex> lock(seenMutex);
    seen[code == 0 ? marker : "failure " + std::to_string(code) + ": " + marker].push_back(N);
}

ResultCallback kReceivers[kCallbacks] = {&Receive<0>, &Receive<1>, &Receive<2>};

TEST(ConcurrencyTransport, ThreeHundredRequestsAreEachDeliveredOnceToTheirCallback) {
    sgatest::TestEnvironment env;
    sgatest::LoopbackServer server;
    // Echo the request path back as a JSON object, so each answer names its request.
    server.SetHandler([](const sgatest::RecordedRequest& request) {
        return sgatest::Answer::Ok("{\"" + request.path.substr(1) + "\"}");
    });
    int ids[kCallbacks] = {};
    for (int i = 0; i < kCallbacks; ++i) SGA_SetCallback(kReceivers[i], &ids[i], 0, 0);

    std::map<std::string, int> expected;
    for (int callback = 0; callback < kCallbacks; ++callback) {
        int select = ids[callback];
        SGA_SetCallback(nullptr, &select, 0, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, callback, t] {
                for (int i = 0; i < kPerThread; ++i) {
                    const std::string marker = "m" + std::to_string(callback) + "_" + std::to_string(t) + "_" +
                                               std::to_string(i);
                    sga::HttpPost(&sga::Manager(), 5, server.Url("/" + marker), "{}\n", sga::kContentJson);
                }
            });
        }
        for (auto& thread : threads) thread.join();
        for (int t = 0; t < kThreads; ++t)
            for (int i = 0; i < kPerThread; ++i)
                expected["{\"m" + std::to_string(callback) + "_" + std::to_string(t) + "_" + std::to_string(i) +
                         "\"}"] = callback;
    }
    ASSERT_TRUE(sgatest::WaitUntil(
        [] {
            std::lock_guard<std::mutex> lock(seenMutex);
            std::size_t total = 0;
            for (const auto& entry : seen) total += entry.second.size();
            return total >= kCallbacks * kThreads * kPerThread;
        },
        120s));
    std::lock_guard<std::mutex> lock(seenMutex);
    for (const auto& entry : seen) EXPECT_EQ(entry.first.rfind("failure", 0), std::string::npos) << entry.first;
    EXPECT_EQ(seen.size(), expected.size());
    for (const auto& entry : expected) {
        const auto it = seen.find(entry.first);
        ASSERT_NE(it, seen.end()) << entry.first;
        EXPECT_EQ(it->second, std::vector<int>{entry.second}) << entry.first;
    }
}

}  // namespace
