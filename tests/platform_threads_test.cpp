// Detached threads, sleeping and the clocks.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

using namespace sga::platform;

bool BlockedHere(int signal) {
    sigset_t current;
    pthread_sigmask(SIG_BLOCK, nullptr, &current);
    return sigismember(&current, signal) == 1;
}

// Signals meant for the process go to the application's threads; those a
// runtime sends to one thread (a collector's stop signals, which mono and
// the Boehm collector take from SIGPWR and SIGXCPU, a JVM from SIGUSR2, or
// a real-time signal) and the faults still reach a library thread: blocked
// there, a garbage collection waiting for a thread that runs a callback
// would never end.
struct SignalCase {
    int signal;
    bool blockedInThread;
};
const SignalCase kSignals[] = {
    {SIGPIPE, true},  {SIGINT, true},   {SIGTERM, true},  {SIGHUP, true},    {SIGQUIT, true},
    {SIGALRM, true},  {SIGCHLD, true},  {SIGTSTP, true},  {SIGPWR, false},   {SIGXCPU, false},
    {SIGUSR1, false}, {SIGUSR2, false}, {SIGPROF, false}, {SIGSEGV, false},  {SIGBUS, false},
};

TEST(PlatformThreads, LibraryThreadTakesNoProcessSignalsButRuntimeOnesAndTheCallerKeepsItsMask) {
    for (const SignalCase& c : kSignals) ASSERT_FALSE(BlockedHere(c.signal)) << c.signal;
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::vector<bool> blockedInThread;
    const int realTime = SIGRTMIN + 3;
    bool realTimeBlocked = true;
    ASSERT_TRUE(StartDetachedThread([&] {
        std::vector<bool> blocked;
        for (const SignalCase& c : kSignals) blocked.push_back(BlockedHere(c.signal));
        const bool rt = BlockedHere(realTime);
        std::lock_guard<std::mutex> lock(mutex);
        blockedInThread = std::move(blocked);
        realTimeBlocked = rt;
        done = true;
        cv.notify_all();
    }));
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return done; }));
    }
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        EXPECT_EQ(blockedInThread[i], kSignals[i].blockedInThread) << "signal " << kSignals[i].signal;
    EXPECT_FALSE(realTimeBlocked);
    for (const SignalCase& c : kSignals) EXPECT_FALSE(BlockedHere(c.signal)) << c.signal;
}

TEST(PlatformThreads, AnExceptionInTheBodyDoesNotEndTheProcess) {
    std::atomic<bool> reached{false};
    ASSERT_TRUE(StartDetachedThread([&] {
        reached = true;
        throw std::runtime_error("thread failure");
    }));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!reached && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_TRUE(reached);
    // The process survives the thread; a second thread still starts and finishes.
    std::atomic<bool> second{false};
    ASSERT_TRUE(StartDetachedThread([&] { second = true; }));
    while (!second && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_TRUE(second);
}

TEST(PlatformThreads, AnEmptyBodyIsRefused) { EXPECT_FALSE(StartDetachedThread(std::function<void()>())); }

TEST(PlatformClock, SleepWaitsAtLeastTheTimeOnTheMonotonicClock) {
    const std::int64_t before = MonotonicMillis();
    SleepMillis(30);
    EXPECT_GE(MonotonicMillis() - before, 30);
    SleepMillis(0);
    SleepMillis(-5);
}

TEST(PlatformClock, LocalTimeMatchesTheSystemClock) {
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    // Retried when a second boundary falls between the two readings.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const time_t before = time(nullptr);
        const LocalTime now = NowLocal();
        const time_t after = time(nullptr);
        if (before != after) continue;
        tm expected{};
        localtime_r(&before, &expected);
        EXPECT_EQ(now.year, expected.tm_year + 1900);
        EXPECT_EQ(now.month, expected.tm_mon + 1);
        EXPECT_EQ(now.day, expected.tm_mday);
        EXPECT_EQ(now.hour, expected.tm_hour);
        EXPECT_EQ(now.minute, expected.tm_min);
        EXPECT_EQ(now.second, expected.tm_sec);
        EXPECT_GE(now.millisecond, 0);
        EXPECT_LE(now.millisecond, 999);
        return;
    }
    FAIL() << "the clock kept crossing second boundaries";
}

}  // namespace
