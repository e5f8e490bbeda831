#include "application.h"

#include <utility>

#include "clock.h"

namespace bench {

void Conclude(Slot* slot, Tally* tally) {
    if (slot->result != CURLE_OK || slot->status != 200) ++tally->failures;
    ++tally->completed;
    slot->answer.clear();
}

Application::Application(std::vector<Slot*> slots, long count, double seconds, bool chained,
                         std::chrono::steady_clock::time_point start)
    : free_(std::move(slots)), count_(count), seconds_(seconds), chained_(chained), start_(start) {}

bool Application::MayIssue() const { return count_ > 0 ? issued_ < count_ : SecondsSince(start_) < seconds_; }

void Application::OnOutcome(Slot* slot) {
    bool next = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Conclude(slot, &tally_);
        if (chained_ && MayIssue()) {
            ++issued_;
            next = true;
        } else {
            free_.push_back(slot);
            --inFlight_;
        }
        changed_.notify_all();
    }
    if (next) submit_(slot);
}

Tally Application::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (chained_) {
        // The first requests, one per slot; each callback then issues the next.
        std::vector<Slot*> first;
        while (!free_.empty() && MayIssue()) {
            first.push_back(free_.back());
            free_.pop_back();
            ++issued_;
            ++inFlight_;
        }
        lock.unlock();
        for (Slot* slot : first) submit_(slot);
        lock.lock();
    } else {
        for (;;) {
            if (!MayIssue()) break;
            changed_.wait(lock, [&] { return !free_.empty(); });  // fewer than the window in flight
            Slot* slot = free_.back();
            free_.pop_back();
            ++issued_;
            ++inFlight_;
            lock.unlock();
            submit_(slot);
            lock.lock();
        }
    }
    changed_.wait(lock, [&] { return inFlight_ == 0; });
    return tally_;
}

}  // namespace bench
