#include "support/outcomes.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace sgafuzz {

void Fail(const std::string& reason) {
    std::fprintf(stderr, "==%d== INVARIANT FAILED: %s\n", static_cast<int>(getpid()), reason.c_str());
    std::fflush(stderr);
    std::abort();
}

Outcomes& Outcomes::Instance() {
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
        self.last_.text = text == nullptr ? std::u16string() : std::u16string(reinterpret_cast<const char16_t*>(text));
    }
    self.arrived_.notify_all();
}

void Outcomes::RegisterCallback() {
    int id = 0;
    if (SGA_SetCallback(&Outcomes::Record, &id, 0, 0) != 0) Fail("SGA_SetCallback refused the callback");
}

Outcome Outcomes::Next(const char* what, const std::function<void()>& nudge, std::chrono::milliseconds grace,
                       std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (received_ > expected_) Fail(std::string("an outcome came that no request waited for, before ") + what);
    const std::uint64_t wanted = ++expected_;
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (received_ < wanted) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) {
            Fail(std::string("no outcome within ") + std::to_string(deadline.count()) + " ms: " + what);
        }
        const auto until = nudge ? std::min(end, now + grace) : end;
        if (!arrived_.wait_until(lock, until, [&] { return received_ >= wanted; }) && nudge) {
            lock.unlock();
            nudge();
            lock.lock();
        }
    }
    if (received_ > wanted) Fail(std::string("more than one outcome: ") + what);
    return last_;
}

void Outcomes::ExpectNoMore(const char* what) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (received_ != expected_) Fail(std::string("an outcome came that no request waited for: ") + what);
}

}  // namespace sgafuzz
