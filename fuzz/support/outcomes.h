// The outcomes of a fuzz target's requests, checked as they arrive: the
// target makes one request at a time and waits for its outcome, so every
// request must have exactly one, within a deadline. A request whose outcome
// never comes, or a second outcome of any request, ends the process with a
// report (and libFuzzer keeps the input).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "sga.h"

namespace sgafuzz {

struct Outcome {
    int event = 0;
    int code = 0;
    bool textIsNull = false;
    std::u16string text;
};

class Outcomes {
public:
    // The process's record, fed by Record (a plain function the library
    // can call).
    static Outcomes& Instance();
    static void SGA_CALL Record(int event, int code, const SGA_WCHAR* text);

    // Registers Record as the library's result callback.
    static void RegisterCallback();

    // Makes one call of an export (`what` names it in a report) once every
    // earlier outcome has come, none twice, and returns its result. When
    // the call makes a request and returns 0, waits for the request's
    // outcome: every `grace` without it, nudge() runs (a server ends the
    // connections on which an answer promised more than it sent); after
    // `deadline` in all the process ends. A second outcome of any request
    // is caught by the next call, or by ExpectNoMore.
    int Call(const char* what, const std::function<int()>& call, bool request = true,
             const std::function<void()>& nudge = nullptr,
             std::chrono::milliseconds grace = std::chrono::milliseconds(20));
    // Checks that nothing came beyond the outcomes waited for so far.
    void ExpectNoMore(const char* what);

private:
    Outcomes() = default;
    void WaitForOne(const char* what, const std::function<void()>& nudge, std::chrono::milliseconds grace,
                    std::chrono::milliseconds deadline);
    // The latest outcomes, for a report; called with the lock held.
    std::string Recent() const;

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::uint64_t received_ = 0;
    std::uint64_t expected_ = 0;
    Outcome last_;
    std::deque<Outcome> recent_;
};

// Prints the reason and ends the process (libFuzzer reports it as a crash
// and writes the input out). Called on any thread: the process then ends
// with the report even when the input's own thread is about to return.
[[noreturn]] void Fail(const std::string& reason);

}  // namespace sgafuzz
