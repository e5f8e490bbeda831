// The plain loop and the hand-over design: one thread is the loop for good.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "loop_designs.h"

namespace bench {

namespace {

// Takes the number of requests issued, not ended. In RunHandedOver the caller holds the crossings'
// mutex, since Outcome changes the same window from the delivery thread.
bool MayIssue(const Span& span, long issued) { return span.window->MayIssue(issued); }

// One pass of the loop: waits (at most wait ms, -1: no limit) for a ready
// socket, the timer or a wake-up, drives the multi handle, and appends the
// slots whose transfer ended to ended.
void Pass(Loop& loop, RequestHandles& handles, std::vector<epoll_event>& events, int wait,
          std::vector<Slot*>* ended) {
    ++loop.passes;
    // At most events.size() sockets come back at once; epoll is level-triggered here, so the rest
    // are reported by the next pass.
    const int ready =
        epoll_wait(loop.epoll, events.data(), static_cast<int>(events.size()), WaitMillis(loop, wait));
    loop.sleeping.store(false);
    // epoll_wait gives -1 when a signal interrupts it. That counts as no events, and Drive still
    // looks at the timer.
    Drive(loop, events.data(), std::max(0, ready));
    CollectEnded(loop, handles, ended);
}

void Add(Loop& loop, RequestHandles& handles, Slot* slot) { curl_multi_add_handle(loop.multi, handles.Start(slot)); }

}  // namespace

// Fills the slots as far as the window allows, then reuses each slot as its transfer ends, until
// the completed count has caught up with the issued one. With 2 slots and a window of 5 requests,
// 2 are issued up front and 3 from outcomes.
Tally RunOnLoopThread(Loop& loop, RequestHandles& handles, const Span& span) {
    Tally tally;
    long issued = 0;
    for (Slot* slot : handles.Slots()) {
        if (!MayIssue(span, issued)) break;
        Add(loop, handles, slot);
        ++issued;
    }
    std::vector<epoll_event> events(1024);
    std::vector<Slot*> ended;
    while (tally.completed < issued) {
        ended.clear();
        Pass(loop, handles, events, -1, &ended);
        for (Slot* slot : ended) {
            Conclude(slot, &tally);
            // The window hears of the outcome before it is asked again, so the outcome that ends
            // the warm-up has already started the clock.
            span.window->Outcome();
            if (MayIssue(span, issued)) {
                Add(loop, handles, slot);
                ++issued;
            }
        }
    }
    return tally;
}

namespace {

// The mutex guards the lists, over, issued, tally and the span's window. A slot is in one place at
// a time: idle, incoming, the multi handle, outcomes, then idle or incoming again. That is why its
// current holder can use it without the lock.
struct Crossings {
    std::mutex mutex;
    std::condition_variable slotFree;
    std::condition_variable outcomesReady;
    std::vector<Slot*> idle;      // free slots
    std::vector<Slot*> incoming;  // for the loop
    std::vector<Slot*> outcomes;  // for the delivery thread
    // Atomic because the loop reads it without the mutex, just before it sleeps.
    std::atomic<bool> incomingWaiting{false};
    bool over = false;
    long issued = 0;
    Tally tally;
};

}  // namespace

Tally RunHandedOver(Loop& loop, RequestHandles& handles, const Span& span) {
    Crossings crossings;
    crossings.idle = handles.Slots();
    std::thread loopThread([&] {
        std::vector<epoll_event> events(1024);
        std::vector<Slot*> taken, ended;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(crossings.mutex);
                // over is set only when every issued request has been counted, so no transfer is
                // abandoned here.
                if (crossings.over) return;
                taken.swap(crossings.incoming);
                crossings.incomingWaiting.store(false);
            }
            for (Slot* slot : taken) Add(loop, handles, slot);
            taken.clear();
            // sleeping is set before incomingWaiting is read, while a submitter sets
            // incomingWaiting before it exchanges sleeping. So at least one side sees the other:
            // the wait is 0 or a wake-up is written. In the other order a request could stay
            // queued while the loop sleeps.
            loop.sleeping.store(true);
            Pass(loop, handles, events, crossings.incomingWaiting.load() ? 0 : -1, &ended);
            if (ended.empty()) continue;
            {
                std::lock_guard<std::mutex> lock(crossings.mutex);
                crossings.outcomes.insert(crossings.outcomes.end(), ended.begin(), ended.end());
            }
            crossings.outcomesReady.notify_one();
            ended.clear();
        }
    });
    std::thread delivery([&] {
        std::vector<Slot*> taken;
        std::unique_lock<std::mutex> lock(crossings.mutex);
        for (;;) {
            crossings.outcomesReady.wait(lock, [&] { return crossings.over || !crossings.outcomes.empty(); });
            if (crossings.over) return;
            taken.swap(crossings.outcomes);
            lock.unlock();
            Tally ended;
            // Concluded into a local tally without the lock, so the loop can hand over its next
            // outcomes meanwhile.
            for (Slot* slot : taken) Conclude(slot, &ended);
            lock.lock();
            crossings.tally.completed += ended.completed;
            crossings.tally.failures += ended.failures;
            bool handed = false;
            for (Slot* slot : taken) {
                span.window->Outcome();
                // Chained: the outcome issues the next request.
                if (span.chained && MayIssue(span, crossings.issued)) {
                    crossings.incoming.push_back(slot);
                    ++crossings.issued;
                    handed = true;
                } else {
                    crossings.idle.push_back(slot);
                }
            }
            // Set under the mutex, as the loop clears it there together with taking the list; the
            // flag of a request not yet taken cannot be wiped.
            if (handed) crossings.incomingWaiting.store(true);
            taken.clear();
            crossings.slotFree.notify_one();
            if (handed) {
                lock.unlock();
                if (loop.sleeping.exchange(false)) WakeLoop(loop);
                lock.lock();
            }
        }
    });
    // The application's thread: every request (chained: the first ones).
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(crossings.mutex);
            if (!MayIssue(span, crossings.issued)) break;
            // The free slots are used up; from here on the delivery thread issues the requests.
            if (span.chained && crossings.idle.empty()) break;
            crossings.slotFree.wait(lock, [&] { return !crossings.idle.empty(); });
            crossings.incoming.push_back(crossings.idle.back());
            crossings.idle.pop_back();
            crossings.incomingWaiting.store(true);
            ++crossings.issued;
        }
        if (loop.sleeping.exchange(false)) WakeLoop(loop);
    }
    Tally tally;
    {
        std::unique_lock<std::mutex> lock(crossings.mutex);
        // Delivery counts an outcome and issues its successor under one lock. When the fourth of 4
        // ends and a fifth follows, this sees 4 of 5, never 4 of 4.
        crossings.slotFree.wait(lock, [&] { return crossings.tally.completed >= crossings.issued; });
        crossings.over = true;
        tally = crossings.tally;
    }
    crossings.outcomesReady.notify_one();
    // Written whatever sleeping says: the eventfd stays readable until drained, so a loop just
    // about to wait returns at once and finds over.
    WakeLoop(loop);
    loopThread.join();
    delivery.join();
    return tally;
}

}  // namespace bench
