#include "transport/worker_pool.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/platform.h"
#include "support/text.h"

namespace sga {

WorkerPool& WorkerPool::Instance() {
    // Never destroyed: idle workers wait on it while the process exits.
    static WorkerPool* const pool = new WorkerPool();
    return *pool;
}

bool WorkerPool::Run(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!idle_.empty()) {
            // Notified under the lock: the waiter (on the worker's stack) is
            // gone as soon as the worker sees its job.
            Idle* worker = idle_.back();
            idle_.pop_back();
            worker->job = std::move(job);
            worker->assigned.store(true, std::memory_order_release);
            worker->wake.notify_one();
            return true;
        }
        ++workers_;
    }
    const bool started =
        platform::StartDetachedThread([this, job = std::move(job)]() mutable {
            Serve(std::move(job));
            ReleaseThreadBuffers();
        });
    if (!started) {
        std::lock_guard<std::mutex> lock(mutex_);
        --workers_;
        allEnded_.notify_all();
    }
    return started;
}

WorkerPool::~WorkerPool() {
    std::unique_lock<std::mutex> lock(mutex_);
    closing_ = true;
    for (Idle* worker : idle_) worker->wake.notify_one();
    allEnded_.wait(lock, [&] { return workers_ == 0; });
}

void WorkerPool::Serve(std::function<void()> job) {
    for (;;) {
        try {
            job();
        } catch (...) {
            // The job reports its own outcome; the worker goes on.
        }
        job = nullptr;
        // Nothing of the request just served stays with the thread.
        ClearThreadText();

        Idle self;
        std::unique_lock<std::mutex> lock(mutex_);
        try {
            idle_.push_back(&self);
        } catch (...) {
            // Out of memory: this worker ends instead of waiting.
            --workers_;
            allEnded_.notify_all();
            return;
        }
        if (lookingOut_ < kMaxLookingOut && !closing_) {
            ++lookingOut_;
            lock.unlock();
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kLookOutMicros);
            while (!self.assigned.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until) {
                std::this_thread::yield();
            }
            // Taken again before self is used or left: whoever assigned a job
            // holds the lock until it has finished notifying.
            lock.lock();
            --lookingOut_;
        }
        const auto wait = std::chrono::milliseconds(idleWaitMillis_);
        const auto ready = [&] { return self.assigned.load(std::memory_order_relaxed) || closing_; };
        if (!self.wake.wait_for(lock, wait, ready) || !self.assigned.load(std::memory_order_relaxed)) {
            // Timed out unassigned: leave the list under the same lock, so
            // no request can be given to this worker any more. Nothing of
            // the pool is touched once the lock is let go.
            idle_.erase(std::find(idle_.begin(), idle_.end(), &self));
            --workers_;
            allEnded_.notify_all();
            return;
        }
        job = std::move(self.job);
    }
}

std::size_t WorkerPool::IdleCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return idle_.size();
}

void WorkerPool::SetIdleWaitForTests(int millis) {
    std::lock_guard<std::mutex> lock(mutex_);
    idleWaitMillis_ = millis;
}

}  // namespace sga
