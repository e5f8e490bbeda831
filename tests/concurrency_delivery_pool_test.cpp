// The delivery threads: a finished thread serves the next outcome with
// nothing of the last one left in its thread-local text, a callback that
// blocks never holds up another, a burst of quick outcomes does not start a
// thread each, and an idle thread ends after its wait.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "support/text.h"
#include "support/wait.h"
#include "transport/delivery/delivery_pool.h"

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

class Job : public sga::DeliveryJob {
public:
    explicit Job(std::function<void()> body) : body_(std::move(body)) {}
    void Run() override { body_(); }

private:
    std::function<void()> body_;
};

TEST(ConcurrencyDeliveryPool, AnIdleThreadServesTheNextJobWithItsTextCleared) {
    std::thread::id firstThread, secondThread;
    const char* converted = nullptr;
    bool clearedBeforeSecond = false;
    Latch first, second;
    Job one([&] {
        firstThread = std::this_thread::get_id();
        converted = sga::ToAnsi(u"the last request's secret");
        first.Open();
    });
    Job two([&] {
        secondThread = std::this_thread::get_id();
        // The same thread's buffer, read before anything converts into it.
        clearedBeforeSecond = std::strlen(converted) == 0 && std::strstr(converted + 1, "secret") == nullptr;
        second.Open();
    });
    sga::DeliveryPool pool;  // after the jobs: it ends its threads before they go
    // Idle long enough that a loaded machine cannot let the thread end
    // before this thread sees it waiting.
    pool.SetIdleWaitForTests(60'000);
    pool.Post(&one);
    ASSERT_TRUE(first.Wait(10s));
    ASSERT_TRUE(sgatest::WaitUntil([&] { return pool.Idle() == 1; }, 10s));
    pool.Post(&two);
    ASSERT_TRUE(second.Wait(10s));
    EXPECT_EQ(secondThread, firstThread);
    EXPECT_TRUE(clearedBeforeSecond);
}

TEST(ConcurrencyDeliveryPool, CallbacksThatBlockDoNotDelayTheNextJob) {
    // More blocking jobs than the threads started at once: the queue stands
    // still, and one more thread is started for the job behind them.
    constexpr std::size_t kBlocking = sga::DeliveryPool::kPromptThreads + 3;
    Latch release, lastRan;
    std::vector<std::unique_ptr<Job>> jobs;
    for (std::size_t i = 0; i < kBlocking; ++i) jobs.push_back(std::make_unique<Job>([&] { release.Wait(30s); }));
    Job last([&] { lastRan.Open(); });
    sga::DeliveryPool pool;
    for (auto& job : jobs) pool.Post(job.get());
    pool.Post(&last);
    EXPECT_TRUE(lastRan.Wait(10s));
    // One thread more for the last job; on a slow machine a thread still
    // starting may look stuck for a moment and bring another.
    EXPECT_GE(pool.Threads(), kBlocking + 1);
    EXPECT_LE(pool.Threads(), kBlocking + 4);
    release.Open();
}

TEST(ConcurrencyDeliveryPool, ABurstOfQuickJobsStartsFewThreads) {
    constexpr int kJobs = 5000;
    std::atomic<int> ran{0};
    std::vector<std::unique_ptr<Job>> jobs;
    for (int i = 0; i < kJobs; ++i) jobs.push_back(std::make_unique<Job>([&] { ran.fetch_add(1); }));
    std::size_t mostThreads = 0;
    sga::DeliveryPool pool;
    for (auto& job : jobs) {
        pool.Post(job.get());
        mostThreads = std::max(mostThreads, pool.Threads());
    }
    ASSERT_TRUE(sgatest::WaitUntil([&] { return ran.load() == kJobs; }, 30s));
    // A thread more now and then when the machine is slow to run the first
    // ones, but nothing near one per job.
    EXPECT_LE(mostThreads, sga::DeliveryPool::kPromptThreads + 16);
}

TEST(ConcurrencyDeliveryPool, AnIdleThreadEndsAfterItsWait) {
    Latch done;
    Job job([&] { done.Open(); });
    sga::DeliveryPool pool;
    pool.SetIdleWaitForTests(50);
    pool.Post(&job);
    ASSERT_TRUE(done.Wait(10s));
    EXPECT_TRUE(sgatest::WaitUntil([&] { return pool.Threads() == 0; }, 10s));
}

}  // namespace
