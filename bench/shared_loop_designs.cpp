// The designs in which the loop is a role that threads take in turn, and a
// request submitted to an idle loop is started by the submitting thread.
//
// Two locks, never held together: the multi lock (the multi handle, its
// share, libcurl's timer and every handle in the multi) and the role lock
// (who is the loop, the queue of requests for it, the batch for delivery).
// Only the role's holder waits in epoll_wait, without the multi lock, so a
// submitting thread can start a transfer meanwhile: the socket it adds to
// epoll wakes the loop when the answer arrives. A transfer so started that
// needs libcurl's timer sooner than the loop would wake costs a wake-up.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "loop_designs.h"

namespace bench {

namespace {

class SharedLoop {
public:
    SharedLoop(Loop& loop, RequestHandles& handles, SharedDesign design, Application& application)
        : loop_(loop), handles_(handles), design_(design), application_(application) {}

    void Start(int threads) {
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Serve(); });
    }
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(roleMutex_);
            over_.store(true);
        }
        roleChanged_.notify_all();
        WakeLoop(loop_);
        for (std::thread& thread : threads_) thread.join();
    }

    void Submit(Slot* slot) {
        if (active_.load() == 0) {
            std::lock_guard<std::mutex> lock(multiMutex_);
            // Idle: nothing runs and nothing waits for the loop.
            if (active_.load() == 0 && queued_.load() == 0) {
                StartTransfer(slot);
                // A transfer that ended within its first step, or that needs
                // libcurl's timer sooner than the loop would wake, is news
                // only a pass can take in.
                const bool ended = Kick() < active_.load();
                const bool sooner = loop_.timerSet && (!sleepBounded_ || loop_.deadline < sleepUntil_);
                if (ended) passDue_ = true;
                if ((ended || sooner) && loop_.sleeping.exchange(false)) WakeLoop(loop_);
                return;
            }
        }
        bool noLoop = false;
        {
            std::lock_guard<std::mutex> lock(roleMutex_);
            incoming_.push_back(slot);
            queued_.fetch_add(1);
            noLoop = !leader_;
        }
        // The role is free: the next thread to take it starts the request.
        if (noLoop) roleChanged_.notify_one();
        else if (loop_.sleeping.exchange(false)) WakeLoop(loop_);
    }

private:
    // Under the multi lock.
    void StartTransfer(Slot* slot) {
        curl_multi_add_handle(loop_.multi, handles_.Start(slot));
        active_.fetch_add(1);
    }
    // The first step of the transfers just added (their 0 ms timer), without
    // a pass through epoll_wait; returns the transfers still running.
    // libcurl reports the timer after a timeout action whenever one is
    // left, so the one it had is forgotten first.
    long Kick() {
        int running = 0;
        loop_.timerSet = false;
        curl_multi_socket_action(loop_.multi, CURL_SOCKET_TIMEOUT, 0, &running);
        return running;
    }

    // A thread of the design: the loop while it holds the role, otherwise a
    // follower waiting for the role or (Hybrid) for outcomes to deliver.
    void Serve() {
        std::vector<Slot*> mine;
        std::unique_lock<std::mutex> lock(roleMutex_);
        for (;;) {
            roleChanged_.wait(lock, [&] { return over_.load() || !leader_ || !batch_.empty(); });
            if (over_.load()) return;
            if (!batch_.empty()) {
                mine.swap(batch_);
                lock.unlock();
            } else {
                leader_ = true;
                lock.unlock();
                Lead(&mine);
            }
            for (Slot* slot : mine) application_.OnOutcome(slot);
            mine.clear();
            lock.lock();
        }
    }

    // Runs passes until the role is given up; the outcomes this thread is to
    // deliver itself are left in mine.
    void Lead(std::vector<Slot*>* mine) {
        std::vector<Slot*> ended;
        for (;;) {
            long others = 0;
            ended.clear();
            Pass(&ended, &others);
            if (over_.load()) break;
            if (ended.empty()) continue;
            if (design_ == SharedDesign::Inline) {
                for (Slot* slot : ended) application_.OnOutcome(slot);
                continue;
            }
            if (design_ == SharedDesign::Hybrid && others > 0) {
                {
                    std::lock_guard<std::mutex> lock(roleMutex_);
                    batch_.insert(batch_.end(), ended.begin(), ended.end());
                }
                roleChanged_.notify_one();
                continue;
            }
            mine->swap(ended);
            {
                std::lock_guard<std::mutex> lock(roleMutex_);
                leader_ = false;
            }
            // Other transfers need a loop while this thread delivers.
            if (others > 0) roleChanged_.notify_one();
            return;
        }
        std::lock_guard<std::mutex> lock(roleMutex_);
        leader_ = false;
    }

    void Pass(std::vector<Slot*>* ended, long* others) {
        std::vector<Slot*>& taken = taken_;
        if (queued_.load() != 0) {
            std::lock_guard<std::mutex> lock(roleMutex_);
            taken.swap(incoming_);
        }
        std::unique_lock<std::mutex> multi(multiMutex_);
        if (!taken.empty()) {
            for (Slot* slot : taken) StartTransfer(slot);
            queued_.fetch_sub(static_cast<long>(taken.size()));
            taken.clear();
            // The timeout action runs every transfer whose time has come,
            // and one may end: it is collected after a wait of 0 ms.
            if (Kick() < active_.load()) passDue_ = true;
        }
        int wait = WaitMillis(loop_, -1);
        sleepBounded_ = wait >= 0;
        if (sleepBounded_) sleepUntil_ = Clock::now() + std::chrono::milliseconds(wait);
        loop_.sleeping.store(true);
        if (queued_.load() != 0 || over_.load() || passDue_) wait = 0;
        passDue_ = false;
        multi.unlock();
        ++loop_.passes;
        const int ready = epoll_wait(loop_.epoll, events_.data(), static_cast<int>(events_.size()), wait);
        loop_.sleeping.store(false);
        multi.lock();
        Drive(loop_, events_.data(), std::max(0, ready));
        const std::size_t before = ended->size();
        CollectEnded(loop_, handles_, ended);
        active_.fetch_sub(static_cast<long>(ended->size() - before));
        *others = active_.load() + queued_.load();
    }

    Loop& loop_;
    RequestHandles& handles_;
    const SharedDesign design_;
    Application& application_;
    std::vector<std::thread> threads_;

    std::mutex multiMutex_;
    std::atomic<long> active_{0};  // transfers in the multi handle; changed under the multi lock
    // Under the multi lock: the loop's wait as it went to sleep, and a pass
    // owed to transfers that ended in a first step (a wait of 0 ms).
    bool sleepBounded_ = false;
    Clock::time_point sleepUntil_;
    bool passDue_ = false;

    std::mutex roleMutex_;
    std::condition_variable roleChanged_;
    bool leader_ = false;
    std::vector<Slot*> incoming_;
    std::atomic<long> queued_{0};  // requests submitted to the loop and not started yet
    std::vector<Slot*> batch_;
    std::atomic<bool> over_{false};

    // The role holder's.
    std::vector<epoll_event> events_ = std::vector<epoll_event>(1024);
    std::vector<Slot*> taken_;
};

}  // namespace

Tally RunSharedLoop(Loop& loop, RequestHandles& handles, const Span& span, SharedDesign design, int threads) {
    Application application(handles.Slots(), span.window, span.chained);
    SharedLoop shared(loop, handles, design, application);
    application.SetSubmit([&](Slot* slot) { shared.Submit(slot); });
    if (design == SharedDesign::Hybrid) threads = 2;
    if (design == SharedDesign::Inline) threads = 1;
    shared.Start(std::max(1, threads));
    const Tally tally = application.Run();
    shared.Stop();
    return tally;
}

}  // namespace bench
