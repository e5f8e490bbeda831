/*
 * Numbers stop requests and answers by comparing counters; writers hold the mutex, while Applies
 * and Value read only atomics.
 */
#include "transport/transfer_stop.h"

#include <algorithm>

namespace sga {

void TransferStop::Request(unsigned char value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (value != 0) {
        // Stored before requested_ is released, so a reader that acquires the new generation also
        // sees its value.
        value_.store(value, std::memory_order_relaxed);
        requested_.store(requested_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        return;
    }
    const std::uint64_t newest = requested_.load(std::memory_order_relaxed);
    withdrawn_.store(newest, std::memory_order_release);
    actedOn_.store(newest, std::memory_order_release);
}

bool TransferStop::Applies(Mark mark) const {
    const std::uint64_t newest = requested_.load(std::memory_order_acquire);
    // With mark 0 and generation 1 withdrawn, 1 > 0 holds but 1 > 1 fails: no stop.
    return newest > mark && newest > withdrawn_.load(std::memory_order_acquire);
}

bool TransferStop::Acknowledge(Mark mark) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Applies(mark)) return false;
    const std::uint64_t newest = requested_.load(std::memory_order_relaxed);
    // Applies ignores actedOn_, so generation 1 still stops others holding mark 0, while Sample
    // now returns 1.
    actedOn_.store(std::max(actedOn_.load(std::memory_order_relaxed), newest), std::memory_order_release);
    return true;
}

unsigned char TransferStop::Value() const {
    const std::uint64_t newest = requested_.load(std::memory_order_acquire);
    return newest > actedOn_.load(std::memory_order_acquire) ? value_.load(std::memory_order_relaxed) : 0;
}

}  // namespace sga
