/*
 * Matches library outcomes to requests by counting. Record, called on the library's delivery
 * threads, raises received_; WaitForOne raises expected_ for each request and sleeps until the two
 * agree. Call checks that they agree before the next request, so a late second outcome is caught
 * there. One mutex guards both counters and the recent outcomes, and any mismatch goes to Fail,
 * which aborts.
 */
#include "support/outcomes.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace sgafuzz {

namespace {

std::atomic<bool> failing{false};

// A normal exit while another thread reports a failure waits for the report
// to end the process (libFuzzer's crash handler exits with its own status).
void HoldWhileFailing() {
    if (!failing.load()) return;
    // pause returns after a handled signal, hence the loop.
    for (;;) pause();
}

}  // namespace

void Fail(const std::string& reason) {
    // Only the first failing thread registers the handler. abort does not run it; it holds back a
    // thread that exits normally meanwhile.
    if (!failing.exchange(true)) std::atexit(HoldWhileFailing);
    std::fprintf(stderr, "==%d== INVARIANT FAILED: %s\n", static_cast<int>(getpid()), reason.c_str());
    std::fflush(stderr);
    std::abort();
}

std::string Outcomes::Recent() const {
    std::string text = "\nlatest outcomes (event, code, text), oldest first:";
    for (const Outcome& outcome : recent_) {
        std::string utf8;
        for (const char16_t c : outcome.text.substr(0, 120)) utf8 += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
        text += "\n  " + std::to_string(outcome.event) + ", " + std::to_string(outcome.code) + ", " + utf8;
    }
    return text;
}

Outcomes& Outcomes::Instance() {
    // Never deleted, so delivery threads can still record while the process exits.
    static Outcomes* const outcomes = new Outcomes();
    return *outcomes;
}

void Outcomes::Record(int event, int code, const SGA_WCHAR* text) {
    Outcomes& self = Instance();
    {
        std::lock_guard<std::mutex> lock(self.mutex_);
        ++self.received_;
        self.last_.event = event;
        self.last_.code = code;
        self.last_.textIsNull = text == nullptr;
        // Copied because the library's text is valid only during the callback.
        self.last_.text = text == nullptr ? std::u16string() : std::u16string(reinterpret_cast<const char16_t*>(text));
        self.recent_.push_back(self.last_);
        if (self.recent_.size() > 6) self.recent_.pop_front();
    }
    self.arrived_.notify_all();
}

void Outcomes::RegisterCallback() {
    int id = 0;
    if (SGA_SetCallback(&Outcomes::Record, &id, 0, 0) != 0) Fail("SGA_SetCallback refused the callback");
}

int Outcomes::Call(const char* what, const std::function<int()>& call, bool request,
                   const std::function<void()>& nudge, std::chrono::milliseconds grace) {
    ExpectNoMore(what);
    const int result = call();
    // A refused call raises no expectation, so an outcome that arrives for it fails the next
    // check.
    if (request && result == 0) WaitForOne(what, nudge, grace, std::chrono::seconds(20));
    return result;
}

void Outcomes::WaitForOne(const char* what, const std::function<void()>& nudge, std::chrono::milliseconds grace,
                          std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The outcome may have come before call() returned; received_ then already equals wanted and
    // the loop is skipped.
    const std::uint64_t wanted = ++expected_;
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (received_ < wanted) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) {
            Fail(std::string("no outcome within ") + std::to_string(deadline.count()) + " ms: " + what + Recent());
        }
        // Without a nudge this is one wait up to the deadline; with one, the wait is cut into
        // slices of grace.
        const auto until = nudge ? std::min(end, now + grace) : end;
        if (!arrived_.wait_until(lock, until, [&] { return received_ >= wanted; }) && nudge) {
            // Record needs the mutex to deliver what the nudge brings about, so it must be free
            // meanwhile.
            lock.unlock();
            nudge();
            lock.lock();
        }
    }
    if (received_ > wanted) Fail(std::string("more than one outcome: ") + what + Recent());
}

void Outcomes::ExpectNoMore(const char* what) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (received_ != expected_)
        Fail(std::string("an outcome came that no request waited for (before or with ") + what + ")" + Recent());
}

}  // namespace sgafuzz
