#include "application.h"

#include <utility>

namespace bench {

void Conclude(Slot* slot, Tally* tally) {
    if (slot->result != CURLE_OK || slot->status != 200) ++tally->failures;
    ++tally->completed;
    slot->answer.clear();
}

Application::Application(std::vector<Slot*> slots, MeasuredWindow* window, bool chained)
    : free_(std::move(slots)), window_(window), chained_(chained) {}

void Application::OnOutcome(Slot* slot) {
    bool next = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Conclude(slot, &tally_);
        window_->Outcome();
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
