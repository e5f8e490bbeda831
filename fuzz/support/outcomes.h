// The outcomes of a fuzz target's requests, checked as they arrive: the
// target makes one request at a time and waits for its outcome, so every
// request must have exactly one, within a deadline. A request whose outcome
// never comes, or a second outcome of any request, ends the process with a
// report (and libFuzzer keeps the input).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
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

    // The outcome of the request just handed over (`what` names it in a
    // report). Every `grace` without it, nudge() runs (a server ends the
    // connections on which an answer promised more than it sent); after
    // `deadline` in all the process ends.
    Outcome Next(const char* what, const std::function<void()>& nudge = nullptr,
                 std::chrono::milliseconds grace = std::chrono::milliseconds(20),
                 std::chrono::milliseconds deadline = std::chrono::seconds(20));
    // Checks that nothing came beyond the outcomes waited for so far.
    void ExpectNoMore(const char* what);

private:
    Outcomes() = default;

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::uint64_t received_ = 0;
    std::uint64_t expected_ = 0;
    Outcome last_;
};

// Prints the reason and ends the process (libFuzzer reports it as a crash
// and writes the input out).
[[noreturn]] void Fail(const std::string& reason);

}  // namespace sgafuzz
