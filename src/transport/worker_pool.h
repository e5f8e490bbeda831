// The worker threads. Each request runs on a worker that serves nothing else
// meanwhile. A worker that has finished waits a short while for the next
// request instead of ending; a new request goes to an idle worker, or, when
// none is idle, to a new thread. So the number of workers follows demand,
// without a fixed size and without a queue behind a busy worker, and the cost
// of starting a thread is paid only when more requests run at once than ever
// before in the last moments.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace sga {

class WorkerPool {
public:
    static WorkerPool& Instance();
    WorkerPool() = default;
    // Wakes the idle workers and waits until every worker has ended (the
    // process's pool is never destroyed; a test's is, once its jobs are done).
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs job on an idle worker or on a new thread; false (job not run) when
    // no worker is idle and no thread can be started.
    bool Run(std::function<void()> job);

    std::size_t IdleCount() const;
    // How long a finished worker waits for the next request.
    static constexpr int kIdleWaitMillis = 2000;
    // Tests shorten or lengthen the wait through this core.
    void SetIdleWaitForTests(int millis);

private:
    struct Idle {
        std::condition_variable wake;
        std::function<void()> job;
        std::atomic<bool> assigned{false};  // set under mutex_; read without it while looking out
    };

    // A worker that has just finished looks out for the next request for a
    // moment before it sleeps: a session's next step usually follows at
    // once, and then starts without waking a sleeping thread. Only a few
    // workers look out at a time, so a burst of finished requests does not
    // keep the processors busy.
    static constexpr int kLookOutMicros = 200;
    static constexpr int kMaxLookingOut = 2;

    void Serve(std::function<void()> job);

    mutable std::mutex mutex_;
    std::vector<Idle*> idle_;  // the most recently idle last: it is taken first
    int idleWaitMillis_ = kIdleWaitMillis;
    std::size_t workers_ = 0;  // threads started and not yet ended
    int lookingOut_ = 0;       // idle workers looking out instead of sleeping
    bool closing_ = false;
    std::condition_variable allEnded_;
};

}  // namespace sga
