// A thread that ran the application's callbacks ends once it has run none
// for a while, whichever of the library's threads it was: a runtime that
// took such a thread in (mono) waits at its exit, or suspends every thread
// it knows, until the thread is gone. The library goes on afterwards.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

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

namespace {

std::atomic<long> callbackThread{0};

void SGA_CALL Receive(int, int, const SGA_WCHAR*) { callbackThread.store(static_cast<long>(syscall(SYS_gettid))); }

bool ThreadExists(long tid) { return access(("/proc/self/task/" + std::to_string(tid)).c_str(), F_OK) == 0; }

TEST(ConcurrencyCallbackThreads, AThreadThatRanCallbacksEndsOnceIdleAndRequestsGoOn) {
    sgatest::TestEnvironment env;
    sgatest::LoopbackServer server;
    server.SetDefaultAnswer(sgatest::Answer::Ok("{\"errCode\":0}"));
    int id = 0;
    SGA_SetCallback(&Receive, &id, 0, 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        callbackThread.store(0);
        sga::HttpPost(&sga::Manager(), 5, server.Url("/r"), "{}\n", sga::kContentJson);
        ASSERT_TRUE(sgatest::WaitUntil([] { return callbackThread.load() != 0; }, 10s));
        const long tid = callbackThread.load();
        EXPECT_TRUE(sgatest::WaitUntil([&] { return !ThreadExists(tid); }, 20s)) << "thread " << tid << " still runs";
    }
}

}  // namespace
