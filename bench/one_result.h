// The one outcome of a single library request (a file transfer), waited
// for on the calling thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "sga.h"

namespace bench {

class OneResult {
public:
    // Registers the result callback; construct before the request.
    OneResult() {
        int id = 0;
        SGA_SetCallback(&OneResult::Record, &id, 0, 0);
    }
    // The error code of the outcome, or -1 when none came within the limit.
    int Wait(std::chrono::seconds limit) {
        std::unique_lock<std::mutex> lock(mutex());
        if (!done().wait_for(lock, limit, [] { return code() != kNone; })) return -1;
        return code();
    }

private:
    static constexpr int kNone = -2;
    static std::mutex& mutex() { static std::mutex m; return m; }
    static std::condition_variable& done() { static std::condition_variable c; return c; }
    static int& code() { static int c = kNone; return c; }
    static void SGA_CALL Record(int, int errorCode, const SGA_WCHAR*) {
        std::lock_guard<std::mutex> lock(mutex());
        code() = errorCode;
        done().notify_all();
    }
};

}  // namespace bench
