// fork() with the library in use: the child's requests get their callbacks
// at once, and the requests the parent had in flight are delivered in the
// parent only.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "api/net_mgr.h"
#include "sga.h"
#include "support/loopback_server.h"
#include "support/post_and_wait.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "transport/delivery/delivery_pool.h"
#include "transport/http_transport.h"
#include "transport/loop/event_loop.h"
#include "transport/request_task.h"

using namespace std::chrono_literals;
using sgatest::Answer;
using sgatest::CallbackRecorder;

namespace {

class ConcurrencyFork : public ::testing::Test {
protected:
    void SetUp() override {
        server_.SetHandler([this](const sgatest::RecordedRequest& request) {
            if (request.path == "/held") {
                std::unique_lock<std::mutex> lock(mutex_);
                released_.wait_for(lock, 30s, [&] { return release_; });
            }
            return Answer::Ok("{\"path\":\"" + request.path.substr(1) + "\"}");
        });
        int id = 0;
        SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
        // The loop runs and keeps a connection to the server; its threads
        // have finished with the outcome before anything forks.
        ASSERT_EQ(sgatest::PostAndWait(server_.Url("/warm")).code, 0);
        ASSERT_TRUE(sgatest::WaitUntil(
            [] {
                return sga::EventLoop::Running()->QuietForTests() &&
                       sga::DeliveryPool::Instance().SettledForTests();
            },
            10s));
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        release_ = true;
        released_.notify_all();
    }
    // In the child: one request of its own, whose outcome must be the only
    // one to arrive. Ends the child with 0 when it is so.
    [[noreturn]] void ChildRequest() {
        CallbackRecorder& recorder = CallbackRecorder::Instance();
        const std::size_t before = recorder.Count();
        sga::HttpPost(&sga::Manager(), 5, server_.Url("/child"), "{}\n", sga::kContentJson);
        bool ok = recorder.WaitForCount(before + 1, 20s);
        ok = ok && recorder.Count() == before + 1 && recorder.Events()[before].code == 0 &&
             recorder.Events()[before].Utf8() == "{\"path\":\"child\"}";
        _exit(ok ? 0 : 1);
    }
    static int ExitStatusOf(pid_t child) {
        int status = 0;
        if (waitpid(child, &status, 0) != child) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }

    sgatest::TestEnvironment env_;
    sgatest::LoopbackServer server_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
};

TEST_F(ConcurrencyFork, AChildForkedWhileNothingRunsUsesTheLibraryAtOnce) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) ChildRequest();
    EXPECT_EQ(ExitStatusOf(child), 0);
    // The parent goes on as before.
    EXPECT_EQ(sgatest::PostAndWait(server_.Url("/after")).Utf8(), "{\"path\":\"after\"}");
}

TEST_F(ConcurrencyFork, RequestsInFlightAtTheForkAreDeliveredInTheParentOnly) {
    CallbackRecorder& recorder = CallbackRecorder::Instance();
    const std::size_t before = recorder.Count();
    sga::HttpPost(&sga::Manager(), 5, server_.Url("/held"), "{}\n", sga::kContentJson);
    ASSERT_TRUE(sgatest::WaitUntil(
        [&] {
            for (const auto& request : server_.Requests())
                if (request.path == "/held") return true;
            return false;
        },
        10s));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) ChildRequest();
    // The child's request is answered while the parent's is still held.
    EXPECT_EQ(ExitStatusOf(child), 0);
    Release();
    ASSERT_TRUE(recorder.WaitForCount(before + 1, 20s));
    const auto events = recorder.Events();
    ASSERT_EQ(events.size(), before + 1);
    EXPECT_EQ(events[before].code, 0);
    EXPECT_EQ(events[before].Utf8(), "{\"path\":\"held\"}");
}

}  // namespace
