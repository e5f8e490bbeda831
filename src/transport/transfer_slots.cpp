#include "transport/transfer_slots.h"

#include <algorithm>

#include "platform/platform.h"

namespace sga {

TransferLimits TransferLimits::FromDescriptorLimit(std::size_t descriptorLimit) {
    // No limit (or none that can be read): a bound that is never reached in
    // practice, so nothing waits without need.
    constexpr std::size_t kUnlimited = std::size_t{1} << 20;
    const std::size_t limit = descriptorLimit == 0 ? kUnlimited : descriptorLimit;
    const std::size_t handles = limit / 4 * 3 / kDescriptorsPerHandle;
    TransferLimits result{};
    result.idleHandles = std::min(kMaxIdleHandles, handles / 4);
    result.activeTransfers = std::max<std::size_t>(1, handles - result.idleHandles);
    return result;
}

const TransferLimits& TransferLimits::ForProcess() {
    static const TransferLimits limits = FromDescriptorLimit(platform::DescriptorLimit());
    return limits;
}

TransferSlots& TransferSlots::Instance() {
    // Never destroyed: workers may still hold slots while the process exits.
    static TransferSlots* const slots = new TransferSlots(TransferLimits::ForProcess().activeTransfers);
    return *slots;
}

TransferSlots::TransferSlots(std::size_t limit) : limit_(limit == 0 ? 1 : limit) {}

void TransferSlots::Acquire() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (active_ < limit_ && waiting_.empty()) {
        ++active_;
        return;
    }
    // The waiter lives on this thread's stack; Release hands the slot over
    // and notifies under the lock, so it is never touched after this returns.
    Waiter self;
    waiting_.push_back(&self);
    self.ready.wait(lock, [&] { return self.granted; });
}

void TransferSlots::Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (waiting_.empty()) {
        --active_;
        return;
    }
    // The slot passes straight to the longest waiter: active_ stays.
    Waiter* next = waiting_.front();
    waiting_.pop_front();
    next->granted = true;
    next->ready.notify_one();
}

std::size_t TransferSlots::Active() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return active_;
}

}  // namespace sga
