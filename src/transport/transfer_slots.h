// The bound on transfers running at once. Every request still has a worker of
// its own, but beyond the bound a worker waits for a slot before its transfer
// starts (the wait is not part of the request's time-out), so thousands of
// requests in flight never run the process out of file descriptors. Slots are
// handed out in the order they were asked for, and a transfer gives its slot
// back before its outcome is delivered, so a callback that blocks holds none.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace sga {

// How many transfers may run and how many idle handles are kept, chosen from
// the process's descriptor limit.
struct TransferLimits {
    std::size_t activeTransfers;
    std::size_t idleHandles;

    // The descriptors one handle may hold: the wake-up pair of its internal
    // event loop, up to kConnectionsPerHandle kept connections, a second
    // socket while a name with two addresses is being connected, and the
    // local file of a download or upload.
    static constexpr std::size_t kConnectionsPerHandle = 3;
    static constexpr std::size_t kDescriptorsPerHandle = 2 + kConnectionsPerHandle + 1 + 1;
    static constexpr std::size_t kMaxIdleHandles = 16;

    // Three quarters of the limit are the library's (the rest stays the
    // application's); idle handles are paid for first, active transfers get
    // the rest. 0 means no limit.
    static TransferLimits FromDescriptorLimit(std::size_t descriptorLimit);
    // The limits of this process, read once.
    static const TransferLimits& ForProcess();
};

class TransferSlots {
public:
    static TransferSlots& Instance();
    explicit TransferSlots(std::size_t limit);
    TransferSlots(const TransferSlots&) = delete;
    TransferSlots& operator=(const TransferSlots&) = delete;

    // Waits, in order of arrival, until a slot is free and takes it.
    void Acquire();
    void Release();
    std::size_t Limit() const { return limit_; }
    std::size_t Active() const;

private:
    struct Waiter {
        std::condition_variable ready;
        bool granted = false;
    };

    const std::size_t limit_;
    mutable std::mutex mutex_;
    std::size_t active_ = 0;
    std::deque<Waiter*> waiting_;
};

// One slot, held from construction until Release or the end of the owner.
class TransferSlot {
public:
    explicit TransferSlot(TransferSlots& slots) : slots_(&slots) { slots_->Acquire(); }
    TransferSlot(const TransferSlot&) = delete;
    TransferSlot& operator=(const TransferSlot&) = delete;
    ~TransferSlot() { Release(); }
    void Release() {
        if (slots_ == nullptr) return;
        slots_->Release();
        slots_ = nullptr;
    }

private:
    TransferSlots* slots_;
};

}  // namespace sga
