// Detached threads, sleeping and the clocks.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/platform.h"

namespace {

using namespace sga::platform;

bool PipeBlockedHere() {
    sigset_t current;
    pthread_sigmask(SIG_BLOCK, nullptr, &current);
    return sigismember(&current, SIGPIPE) == 1;
}

TEST(PlatformThreads, WorkerRunsWithSigpipeBlockedAndTheCallerKeepsItsMask) {
    ASSERT_FALSE(PipeBlockedHere());
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool blockedInWorker = false;
    ASSERT_TRUE(StartDetachedThread([&] {
        const bool blocked = PipeBlockedHere();
        std::lock_guard<std::mutex> lock(mutex);
        blockedInWorker = blocked;
        done = true;
        cv.notify_all();
    }));
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return done; }));
    }
    EXPECT_TRUE(blockedInWorker);
    EXPECT_FALSE(PipeBlockedHere());
}

TEST(PlatformThreads, AnExceptionInTheBodyDoesNotEndTheProcess) {
    std::atomic<bool> reached{false};
    ASSERT_TRUE(StartDetachedThread([&] {
        reached = true;
        throw std::runtime_error("worker failure");
    }));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!reached && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_TRUE(reached);
    // The process survives the worker; a second worker still starts and finishes.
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
