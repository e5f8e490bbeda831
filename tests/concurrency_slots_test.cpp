// Far more requests in flight than the process's descriptors could carry at
// once: they wait in the loop's queue instead of failing, each is delivered
// once, and no more transfers than the budget reach the server together.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "api/net_mgr.h"
#include "sga.h"
#include "support/loopback_server.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "transport/http_transport.h"
#include "transport/request_task.h"
#include "transport/loop/event_loop.h"

using namespace std::chrono_literals;

namespace {

constexpr int kRequests = 400;
constexpr rlim_t kDescriptors = 512;

std::mutex seenMutex;
std::map<std::string, int> seen;  // answer text -> deliveries
int failures = 0;

void Receive(int, int code, const SGA_WCHAR* text) {
    std::u16string wide(text);
    std::lock_guard<std::mutex> lock(seenMutex);
    if (code != 0) ++failures;
    else ++seen[std::string(wide.begin(), wide.end())];
}

TEST(ConcurrencySlots, RequestsBeyondTheSlotLimitWaitAndAreAllDeliveredOnce) {
    // Read by the transport on its first request, so set before it.
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur > kDescriptors) limit.rlim_cur = kDescriptors;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    // The test's server lives in this process and needs a socket for each
    // of the library's: half the limit is left to it.
    sga::EventLoop::SetReserveForTests(kDescriptors / 2);

    sgatest::TestEnvironment env;
    sgatest::LoopbackServer server;
    // The server holds every request a moment and counts how many it holds.
    std::mutex heldMutex;
    std::condition_variable never;
    int held = 0;
    int mostHeld = 0;
    server.SetHandler([&](const sgatest::RecordedRequest& request) {
        std::unique_lock<std::mutex> lock(heldMutex);
        mostHeld = std::max(mostHeld, ++held);
        never.wait_for(lock, 30ms);
        --held;
        return sgatest::Answer::Ok("{\"" + request.path.substr(1) + "\"}");
    });
    int id = 0;
    SGA_SetCallback(&Receive, &id, 0, 0);
    const std::size_t slots = sga::EventLoop::Instance()->Budget();
    ASSERT_LT(slots, static_cast<std::size_t>(kRequests));
    ASSERT_GT(slots, 100u);
    for (int i = 0; i < kRequests; ++i)
        sga::HttpPost(&sga::Manager(), 5, server.Url("/r" + std::to_string(i)), "{}\n", sga::kContentJson);

    ASSERT_TRUE(sgatest::WaitUntil(
        [] {
            std::lock_guard<std::mutex> lock(seenMutex);
            int total = failures;
            for (const auto& entry : seen) total += entry.second;
            return total >= kRequests;
        },
        120s));
    std::lock_guard<std::mutex> lock(seenMutex);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kRequests));
    for (int i = 0; i < kRequests; ++i) EXPECT_EQ(seen["{\"r" + std::to_string(i) + "\"}"], 1) << i;
    std::lock_guard<std::mutex> heldLock(heldMutex);
    EXPECT_LE(mostHeld, static_cast<int>(slots));
    EXPECT_GT(mostHeld, 1);  // they did run side by side
}

TEST(TransferBudget, ChosenFromTheDescriptorLimit) {
    struct Case {
        std::size_t limit, open, budget;
    };
    const Case cases[] = {
        {1024, 10, 1004},  // a desktop's usual limit: about a thousand at once
        {256, 40, 206},
        {30, 20, 1},  // never none: one transfer at a time still runs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        EXPECT_EQ(sga::EventLoop::BudgetFor(c.limit, c.open), c.budget);
    }
    EXPECT_GE(sga::EventLoop::BudgetFor(0, 10), 100000u);  // no limit
}

}  // namespace
