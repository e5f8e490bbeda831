// The application side of the reference designs, as bench_library_requests
// is the library's: a result callback per request, and either
// - waiting: the application's thread issues a request whenever fewer than
//   the window are in flight, and waits on a condition variable that every
//   callback signals; or
// - chained: the callback issues the next request itself.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "measured_window.h"
#include "request_handles.h"

namespace bench {

struct Tally {
    long completed = 0;
    long failures = 0;
};

// Counts an ended transfer and readies its slot for the next request.
void Conclude(Slot* slot, Tally* tally);

class Application {
public:
    // Issues the requests the window allows through the slots (as many in
    // flight at most); the window hears of every outcome under the
    // application's lock.
    Application(std::vector<Slot*> slots, MeasuredWindow* window, bool chained);

    // How the application hands a request to the design; set before Run.
    void SetSubmit(std::function<void(Slot*)> submit) { submit_ = std::move(submit); }
    // The result callback, on whatever thread the design runs it.
    void OnOutcome(Slot* slot);
    // Issues the requests on the calling thread and returns when every
    // outcome has arrived.
    Tally Run();

private:
    bool MayIssue() const { return window_->MayIssue(issued_); }

    std::vector<Slot*> free_;
    MeasuredWindow* const window_;
    const bool chained_;
    std::function<void(Slot*)> submit_;

    std::mutex mutex_;
    std::condition_variable changed_;
    long issued_ = 0;
    long inFlight_ = 0;
    Tally tally_;
};

}  // namespace bench
