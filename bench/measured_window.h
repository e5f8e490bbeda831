// The part of a request-rate run that is measured: what follows the first
// warmUp outcomes (with warmUp = the window, every connection has been made
// once, so that a wide HTTPS run measures kept connections rather than a
// wave of handshakes), for `seconds` or for `count` more requests. Not
// thread-safe: whoever counts the outcomes guards it.
#pragma once

#include <chrono>

#include "clock.h"
#include "process_usage.h"

namespace bench {

class MeasuredWindow {
public:
    MeasuredWindow(long warmUp, long count, double seconds)
        : warmUp_(warmUp < 0 ? 0 : warmUp), count_(count), seconds_(seconds) {
        if (warmUp_ == 0) Open();
    }

    // After every outcome.
    void Outcome() {
        if (++outcomes_ == warmUp_) Open();
    }
    // Whether the run may issue its next request (issued so far: issued).
    bool MayIssue(long issued) const {
        if (count_ > 0) return issued < warmUp_ + count_;
        return !open_ || SecondsSince(start_) < seconds_;
    }

    // Whether the measured part has begun, and when.
    bool Begun() const { return open_; }
    std::chrono::steady_clock::time_point Start() const { return start_; }

    // The measured part, once the run is over.
    long Requests() const { return open_ ? outcomes_ - warmUp_ : 0; }
    double Seconds() const { return open_ ? SecondsSince(start_) : 0; }
    double Cpu() const { return open_ ? CpuSeconds() - cpuStart_ : 0; }
    double Rate() const {
        const double seconds = Seconds();
        return seconds > 0 ? Requests() / seconds : 0;
    }

private:
    void Open() {
        open_ = true;
        start_ = std::chrono::steady_clock::now();
        cpuStart_ = CpuSeconds();
    }

    const long warmUp_;
    const long count_;
    const double seconds_;
    long outcomes_ = 0;
    bool open_ = false;
    std::chrono::steady_clock::time_point start_;
    double cpuStart_ = 0;
};

}  // namespace bench
