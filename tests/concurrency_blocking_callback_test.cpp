// A result callback that blocks, here until a hundred other requests have
// been delivered, delays no other transfer and no other callback.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "api/net_mgr.h"
#include "sga.h"
#include "support/loopback_server.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "transport/http_transport.h"
#include "transport/request_task.h"

using namespace std::chrono_literals;

namespace {

constexpr int kOthers = 100;

std::mutex mutex;
std::condition_variable othersDone;
int others = 0;
bool blockerReturned = false;
bool blockerSawAll = false;

void SGA_CALL Receive(int, int code, const SGA_WCHAR* text) {
    const std::u16string wide(reinterpret_cast<const char16_t*>(text));
    std::unique_lock<std::mutex> lock(mutex);
    if (code == 0 && wide == u"{\"block\":1}") {
        // Returns once every other outcome has been delivered meanwhile.
        blockerSawAll = othersDone.wait_for(lock, 60s, [] { return others == kOthers; });
        blockerReturned = true;
        return;
    }
    if (code == 0) ++others;
    othersDone.notify_all();
}

TEST(ConcurrencyBlockingCallback, OtherRequestsCompleteWhileACallbackBlocks) {
    sgatest::TestEnvironment env;
    sgatest::LoopbackServer server;
    server.SetHandler([](const sgatest::RecordedRequest& request) {
        return sgatest::Answer::Ok(request.path == "/block" ? "{\"block\":1}" : "{\"other\":1}");
    });
    int id = 0;
    SGA_SetCallback(&Receive, &id, 0, 0);
    sga::HttpPost(&sga::Manager(), 5, server.Url("/block"), "{}\n", sga::kContentJson);
    ASSERT_TRUE(sgatest::WaitUntil([&] { return server.Requests().size() == 1; }, 10s));
    for (int i = 0; i < kOthers; ++i)
        sga::HttpPost(&sga::Manager(), 5, server.Url("/r" + std::to_string(i)), "{}\n", sga::kContentJson);
    ASSERT_TRUE(sgatest::WaitUntil(
        [] {
            std::lock_guard<std::mutex> lock(mutex);
            return blockerReturned;
        },
        90s));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(blockerSawAll);
    EXPECT_EQ(others, kOthers);
}

}  // namespace
