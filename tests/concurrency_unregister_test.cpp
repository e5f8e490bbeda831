// Unregistering a result callback waits for its calls already running on
// other threads, so that what the callback uses may be released right after;
// from inside a callback it never waits, so nothing deadlocks, and a call
// that never returns holds the unregistration only for a bounded time.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "sga.h"
#include "support/loopback_server.h"
#include "support/test_env.h"
#include "support/wait.h"

using namespace std::chrono_literals;

namespace {

// What the callbacks of one test share; each test runs in a process of its own.
std::mutex mutex;
std::condition_variable changed;
int entered = 0;      // calls that have begun
bool release = false; // the test lets blocked calls return
std::atomic<bool> unregisterReturned{false};
std::atomic<bool> sawUnregisterReturned{false};
int ids[2] = {0, 0};
std::atomic<int> returned{0};

void Enter() {
    std::lock_guard<std::mutex> lock(mutex);
    ++entered;
    changed.notify_all();
}

bool WaitFor(int calls, std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, limit, [&] { return entered >= calls; });
}

void Release() {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
    changed.notify_all();
}

// Blocks until the test releases it, then notes whether the unregistration
// had already returned.
void SGA_CALL Blocking(int, int, const SGA_WCHAR*) {
    Enter();
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, 60s, [] { return release; });
    sawUnregisterReturned = unregisterReturned.load();
    ++returned;
}

// Each of two callbacks waits until both run, then unregisters the other and
// itself.
void SGA_CALL Mutual(int, int, const SGA_WCHAR* text) {
    const int self = std::u16string(reinterpret_cast<const char16_t*>(text)).find(u"a.bin") != std::u16string::npos ? 0 : 1;
    Enter();
    WaitFor(2, 30s);
    int other = ids[1 - self];
    int own = ids[self];
    SGA_SetCallback(nullptr, &other, 1, 0);
    SGA_SetCallback(nullptr, &own, 1, 0);
    ++returned;
}

std::u16string DownloadTarget(const sgatest::TestEnvironment& env, const char* name) {
    return sgatest::Wide(env.Root() + name);
}

// Registers Blocking, makes a download that reports to it, and once its call
// runs, unregisters it on another thread.
std::thread UnregisterWhileACallRuns(const sgatest::TestEnvironment& env, const sgatest::LoopbackServer& server) {
    int id = 0;
    SGA_SetCallback(&Blocking, &id, 0, 0);
    const std::u16string url = sgatest::Wide(server.Url("/file"));
    const std::u16string target = DownloadTarget(env, "file.bin");
    EXPECT_EQ(SGA_DownLoadFile(url.c_str(), target.c_str()), 0);
    EXPECT_TRUE(WaitFor(1, 30s));
    return std::thread([id] {
        int gone = id;
        SGA_SetCallback(nullptr, &gone, 1, 0);
        unregisterReturned = true;
    });
}

TEST(ConcurrencyUnregister, WaitsForACallRunningOnAnotherThread) {
    sgatest::TestEnvironment env;
    sgatest::LoopbackServer server;
    std::thread unregister = UnregisterWhileACallRuns(env, server);
    // Still waiting while the call runs (a deadline, not a pause: a faulty
    // unregistration returns at once and ends the wait early).
    EXPECT_FALSE(sgatest::WaitUntil([] { return unregisterReturned.load(); }, 300ms));
    Release();
    unregister.join();
    EXPECT_EQ(returned.load(), 1);
    EXPECT_FALSE(sawUnregisterReturned.load()) << "the unregistration returned while its callback ran";
}

TEST(ConcurrencyUnregister, CallbacksUnregisteringThemselvesAndEachOtherDoNotDeadlock) {
    sgatest::TestEnvironment env;
    sgatest::LoopbackServer server;
    server.SetHandler([](const sgatest::RecordedRequest&) { return sgatest::Answer::Ok("x"); });
    SGA_SetCallback(&Mutual, &ids[0], 0, 0);
    SGA_SetCallback(&Mutual, &ids[1], 0, 0);
    // Each download reports to the callback current when it is made; a custom
    // event number delivers the plain file name, which says which one it was.
    const std::u16string url = sgatest::Wide(server.Url("/file"));
    for (int i = 0; i < 2; ++i) {
        int current = ids[i];
        SGA_SetCallback(nullptr, &current, 0, 0);
        const std::u16string target = DownloadTarget(env, i == 0 ? "a.bin" : "b.bin");
        ASSERT_EQ(SGA_SetCallbackEventID(10001 + i), 0);
        ASSERT_EQ(SGA_DownLoadFile(url.c_str(), target.c_str()), 0);
    }
    EXPECT_TRUE(sgatest::WaitUntil([] { return returned.load() == 2; }, 20s));
}

TEST(ConcurrencyUnregister, ACallThatNeverReturnsHoldsTheUnregistrationForABoundedTime) {
    sgatest::TestEnvironment env;
    sgatest::LoopbackServer server;
    std::thread unregister = UnregisterWhileACallRuns(env, server);
    EXPECT_TRUE(sgatest::WaitUntil([] { return unregisterReturned.load(); }, 20s));
    Release();
    unregister.join();
    EXPECT_TRUE(sgatest::WaitUntil([] { return returned.load() == 1; }, 10s));
    EXPECT_TRUE(sawUnregisterReturned.load());
}

}  // namespace
