// Kept workers: a finished worker serves the next request on the same thread
// with nothing of the last one left in its thread-local text, a busy worker
// never holds up another request, and an idle worker ends after its wait.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "support/text.h"
#include "support/wait.h"
#include "transport/worker_pool.h"

using namespace std::chrono_literals;

namespace {

// A flag one thread raises and others wait for.
class Latch {
public:
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    bool Wait(std::chrono::milliseconds deadline) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, deadline, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

TEST(ConcurrencyWorkerPool, AnIdleWorkerServesTheNextJobWithItsTextCleared) {
    std::thread::id firstThread, secondThread;
    const char* converted = nullptr;
    bool clearedBeforeSecond = false;
    Latch first, second;
    sga::WorkerPool pool;  // last: it ends its workers before what they use goes
    ASSERT_TRUE(pool.Run([&] {
        firstThread = std::this_thread::get_id();
        converted = sga::ToAnsi(u"the last request's secret");
        first.Open();
    }));
    ASSERT_TRUE(first.Wait(10s));
    ASSERT_TRUE(sgatest::WaitUntil([&] { return pool.IdleCount() == 1; }, 10s));
    ASSERT_TRUE(pool.Run([&] {
        secondThread = std::this_thread::get_id();
        // The same thread's buffer, read before anything converts into it.
        clearedBeforeSecond = std::strlen(converted) == 0 && std::strstr(converted + 1, "secret") == nullptr;
        second.Open();
    }));
    ASSERT_TRUE(second.Wait(10s));
    EXPECT_EQ(secondThread, firstThread);
    EXPECT_TRUE(clearedBeforeSecond);
}

TEST(ConcurrencyWorkerPool, ABusyWorkerDoesNotDelayTheNextJob) {
    Latch release, secondRan;
    sga::WorkerPool pool;
    ASSERT_TRUE(pool.Run([&] { release.Wait(30s); }));
    ASSERT_TRUE(pool.Run([&] { secondRan.Open(); }));
    // The second job runs while the first still blocks its worker.
    EXPECT_TRUE(secondRan.Wait(10s));
    release.Open();
}

TEST(ConcurrencyWorkerPool, AnIdleWorkerEndsAfterItsWait) {
    Latch done;
    sga::WorkerPool pool;
    pool.SetIdleWaitForTests(50);
    ASSERT_TRUE(pool.Run([&] { done.Open(); }));
    ASSERT_TRUE(done.Wait(10s));
    EXPECT_TRUE(sgatest::WaitUntil([&] { return pool.IdleCount() == 1; }, 10s));
    EXPECT_TRUE(sgatest::WaitUntil([&] { return pool.IdleCount() == 0; }, 10s));
}

}  // namespace
