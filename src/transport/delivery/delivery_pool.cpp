#include "transport/delivery/delivery_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "support/text.h"

namespace sga {

namespace {

// Never destroyed: delivery threads may still run while the process exits.
std::mutex& InstanceMutex() {
    static std::mutex* const mutex = new std::mutex();
    return *mutex;
}
std::atomic<DeliveryPool*> instance{nullptr};

}  // namespace

DeliveryPool& DeliveryPool::Instance() {
    DeliveryPool* pool = instance.load(std::memory_order_acquire);
    if (pool != nullptr) return *pool;
    std::lock_guard<std::mutex> lock(InstanceMutex());
    pool = instance.load(std::memory_order_relaxed);
    if (pool == nullptr) {
        // Never destroyed: idle threads wait on it while the process exits.
        pool = new DeliveryPool();
        instance.store(pool, std::memory_order_release);
    }
    return *pool;
}

void DeliveryPool::ForgetInChild() {
    // The old pool's threads did not survive the fork, and its jobs are the
    // parent's outcomes: it is left as it is, never used again.
    instance.store(nullptr, std::memory_order_release);
}

void DeliveryPool::LockForFork() {
    InstanceMutex().lock();
    if (DeliveryPool* pool = instance.load()) pool->mutex_.lock();
}

void DeliveryPool::UnlockAfterFork() {
    if (DeliveryPool* pool = instance.load()) pool->mutex_.unlock();
    InstanceMutex().unlock();
}

DeliveryPool::~DeliveryPool() {
    std::unique_lock<std::mutex> lock(mutex_);
    closing_ = true;
    work_.notify_all();
    supervise_.notify_all();
    allEnded_.wait(lock, [&] { return threads_ == 0 && !supervisor_; });
    lock.unlock();
    while (running_.load(std::memory_order_acquire) != 0) std::this_thread::yield();
}

void DeliveryPool::Post(DeliveryJob* job) {
    DeliveryBatch batch;
    batch.Add(job);
    Post(batch);
}

void DeliveryPool::Post(DeliveryBatch& batch) {
    if (batch.Empty()) return;
    const std::size_t added = batch.count_;
    std::unique_lock<std::mutex> lock(mutex_);
    if (tail_ != nullptr) tail_->next_ = batch.head_;
    else head_ = batch.head_;
    tail_ = batch.tail_;
    queued_ += added;
    batch = DeliveryBatch();
    Dispatch(added, lock);
}

// Finds a thread for new jobs: a busy one takes them when it is done; else
// an idle one is woken, or a first one started. The guard sees to a queue
// that busy threads do not move.
void DeliveryPool::Dispatch(std::size_t, std::unique_lock<std::mutex>& lock) {
    if (queued_ == 0) return;
    if (busy_ == 0) {
        if (idle_ > 0) {
            work_.notify_one();
        } else if (threads_ < kPromptThreads) {
            if (!StartThread(lock)) return;
        }
    }
    if (!supervisor_) {
        StartSupervisor(lock);
        return;
    }
    if (busy_ > 0 && !guarding_) supervise_.notify_one();
}

bool DeliveryPool::StartSupervisor(std::unique_lock<std::mutex>& lock) {
    supervisor_ = true;
    ++starting_;
    running_.fetch_add(1);
    lock.unlock();
    const bool started = platform::StartDetachedThread([this] { Supervise(); });
    lock.lock();
    if (!started) {
        --starting_;
        running_.fetch_sub(1);
        supervisor_ = false;
        starved_.store(true);
        allEnded_.notify_all();
    }
    return started;
}

void DeliveryPool::RetryIfStarved() {
    if (!starved_.load()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    starved_.store(false);
    // The jobs already queued, as if posted now: a failed start marks the
    // pool starved again.
    Dispatch(0, lock);
}

bool DeliveryPool::StartThread(std::unique_lock<std::mutex>& lock) {
    ++threads_;
    ++starting_;
    running_.fetch_add(1);
    lock.unlock();
    const bool started = platform::StartDetachedThread([this] { Serve(); });
    lock.lock();
    if (!started) {
        --starting_;
        running_.fetch_sub(1);
        --threads_;
        // Tried again by RetryIfStarved: a job must not wait for a thread
        // that nobody will start.
        starved_.store(true);
        allEnded_.notify_all();
    }
    return started;
}

DeliveryJob* DeliveryPool::TakeLocked() {
    DeliveryJob* job = head_;
    if (job == nullptr) return nullptr;
    head_ = job->next_;
    if (head_ == nullptr) tail_ = nullptr;
    --queued_;
    ++taken_;
    return job;
}

void DeliveryPool::Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    --starting_;
    for (;;) {
        if (DeliveryJob* job = TakeLocked()) {
            ++busy_;
            lock.unlock();
            try {
                job->Run();
            } catch (...) {
                // A job reports its own outcome; the thread goes on.
            }
            // Nothing of the outcome just delivered stays with the thread.
            ClearThreadText();
            lock.lock();
            --busy_;
            continue;
        }
        if (closing_) break;
        ++idle_;
        work_.wait_for(lock, std::chrono::milliseconds(idleWaitMillis_), [&] { return head_ != nullptr || closing_; });
        --idle_;
        if (head_ == nullptr) break;
    }
    // Leaving under the lock: nothing of the pool is touched afterwards.
    --threads_;
    allEnded_.notify_all();
    lock.unlock();
    ReleaseThreadBuffers();
    running_.fetch_sub(1, std::memory_order_release);
}

// The guard: while jobs wait or run, it looks every kStuckMicros. One more thread starts whenever jobs wait, none
// is idle, and the queue has not moved: every thread is held by a callback
// that blocks.
void DeliveryPool::Supervise() {
    std::unique_lock<std::mutex> lock(mutex_);
    --starting_;
    for (;;) {
        if (closing_) break;
        guarding_ = queued_ > 0 || busy_ > 0;
        if (!guarding_) {
            supervise_.wait(lock, [&] { return closing_ || queued_ > 0 || busy_ > 0; });
            continue;
        }
        if (closing_) break;
        const std::uint64_t seen = taken_;
        supervise_.wait_for(lock, std::chrono::microseconds(kStuckMicros), [&] { return closing_; });
        if (closing_) break;
        if (taken_ == seen && queued_ > idle_) StartThread(lock);
    }
    guarding_ = false;
    supervisor_ = false;
    allEnded_.notify_all();
    lock.unlock();
    running_.fetch_sub(1, std::memory_order_release);
}

std::size_t DeliveryPool::Threads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
}

bool DeliveryPool::SettledForTests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return starting_ == 0 && busy_ == 0 && queued_ == 0;
}

std::size_t DeliveryPool::Idle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return idle_;
}

void DeliveryPool::SetIdleWaitForTests(int millis) {
    std::lock_guard<std::mutex> lock(mutex_);
    idleWaitMillis_ = millis;
}

}  // namespace sga
