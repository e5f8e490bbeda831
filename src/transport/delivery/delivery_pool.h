// The threads that deliver outcomes: result callbacks and the application's
// progress callback run here, never on the thread that drives the loop at
// that moment. A job is queued without allocating (it is its own queue node),
// so an outcome can always be handed over. The loop hands over the outcomes
// of one pass together (a batch), which wakes one thread at most: a busy
// thread takes the next job when it is done, an idle one is woken only when
// none is busy, and a first one starts when there is none. A guard thread
// looks at the queue every kStuckMicros while there is work: when it has not
// moved, every thread is held by a callback that blocks, and one more starts.
// So a callback that blocks delays no other, while a burst of quick outcomes
// neither starts nor wakes a thread each. A thread that has had nothing to
// do for a while ends.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace sga {

class DeliveryJob {
public:
    virtual ~DeliveryJob() = default;
    // Runs on a delivery thread; may delete the job or post it again.
    virtual void Run() = 0;

private:
    friend class DeliveryPool;
    friend class DeliveryBatch;
    DeliveryJob* next_ = nullptr;
};

// Jobs gathered by one thread, handed to the pool at once. Not shared: its
// owner alone adds to it and posts it.
class DeliveryBatch {
public:
    void Add(DeliveryJob* job) {
        job->next_ = nullptr;
        if (tail_ != nullptr) tail_->next_ = job;
        else head_ = job;
        tail_ = job;
        ++count_;
    }
    bool Empty() const { return count_ == 0; }

private:
    friend class DeliveryPool;
    DeliveryJob* head_ = nullptr;
    DeliveryJob* tail_ = nullptr;
    std::size_t count_ = 0;
};

class DeliveryPool {
public:
    // The pool of the process; a child after fork() gets a new one.
    static DeliveryPool& Instance();
    DeliveryPool() = default;
    // Waits until every thread has ended (a test's pool; the process's pool
    // is never destroyed). Queued jobs are not run.
    ~DeliveryPool();
    DeliveryPool(const DeliveryPool&) = delete;
    DeliveryPool& operator=(const DeliveryPool&) = delete;

    // Queues job; it must stay alive until it runs. Never fails: when no
    // thread can be started the job waits for one that can.
    void Post(DeliveryJob* job);
    // Queues every job of batch, in its order, and empties it.
    void Post(DeliveryBatch& batch);

    // True when a thread that jobs wait for could not be started; the loop
    // then calls RetryIfStarved now and then until one starts.
    bool Starved() const { return starved_.load(std::memory_order_relaxed); }
    void RetryIfStarved();

    std::size_t Threads() const;
    std::size_t Idle() const;
    // No thread is starting or running a job, and none waits: tests that
    // fork wait for it (a thread starting while the process forks leaves
    // the child's allocator locked under the sanitizers).
    bool SettledForTests() const;

    // Threads started at once for a job that finds none idle; beyond them
    // the queue must stand still for kStuckMicros before another starts.
    static constexpr std::size_t kPromptThreads = 1;
    static constexpr int kStuckMicros = 2000;

    // How long an idle thread waits for a job before it ends.
    static constexpr int kIdleWaitMillis = 2000;
    void SetIdleWaitForTests(int millis);

    // In a child after fork(): the pool of the process is replaced; the
    // parent's threads and jobs are not the child's.
    static void ForgetInChild();
    // Around fork(): the pool's lock is held, so the child's copy is sane.
    static void LockForFork();
    static void UnlockAfterFork();

private:
    void Dispatch(std::size_t added, std::unique_lock<std::mutex>& lock);
    bool StartSupervisor(std::unique_lock<std::mutex>& lock);
    void Serve();
    bool StartThread(std::unique_lock<std::mutex>& lock);
    void Supervise();
    DeliveryJob* TakeLocked();

    mutable std::mutex mutex_;
    std::condition_variable work_;       // idle threads sleep here
    std::condition_variable supervise_;  // the supervisor sleeps here
    std::condition_variable allEnded_;
    DeliveryJob* head_ = nullptr;
    DeliveryJob* tail_ = nullptr;
    std::size_t queued_ = 0;
    std::size_t threads_ = 0;  // started and not yet ended (the supervisor not counted)
    std::size_t idle_ = 0;     // waiting for a job
    // Threads (the supervisor too) that have not yet returned: the last
    // thing each does, after it has let go of the lock, so that a test's
    // pool is destroyed only once none can touch it.
    std::atomic<std::size_t> running_{0};
    std::atomic<bool> starved_{false};  // a thread that jobs wait for could not be started
    std::uint64_t taken_ = 0;  // jobs taken so far: whether the queue moves
    std::size_t busy_ = 0;     // threads running a job
    std::size_t starting_ = 0;  // threads (the guard too) started that have not begun
    bool supervisor_ = false;
    bool guarding_ = false;  // the guard looks every kStuckMicros
    bool closing_ = false;
    int idleWaitMillis_ = kIdleWaitMillis;
};

}  // namespace sga
