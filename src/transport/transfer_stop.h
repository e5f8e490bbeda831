// The application's stop request (SGA_StopDown), kept as generations so that
// one request stops every file transfer in flight at that moment.
//
// Each stopping request opens a new generation. A file transfer takes a mark
// when it is handed to the transport: the last generation that some transfer
// has already acted on. Any newer generation stops it. When a transfer ends,
// it acts on the generation that stopped it, so transfers handed over later
// are not stopped by it, while those already in flight, holding older marks,
// still are: the first transfer to end cannot clear the stop for the others.
// A stop requested while nothing runs stops the next file transfer.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace sga {

class TransferStop {
public:
    using Mark = std::uint64_t;

    // A stopping value (not 0) opens a generation; 0 withdraws every
    // generation that has not stopped a transfer yet.
    void Request(unsigned char value);
    // The mark of a transfer handed over now.
    Mark Sample() const { return actedOn_.load(std::memory_order_acquire); }
    // True when a generation newer than mark stands: the transfer stops.
    bool Applies(Mark mark) const;
    // After the transfer: true when a stop applied to it; that generation is
    // then acted on.
    bool Acknowledge(Mark mark);
    // The stop request as the application set it, or 0 once every generation
    // has been acted on or withdrawn.
    unsigned char Value() const;

private:
    std::mutex mutex_;  // orders the writers; readers take the atomics alone
    std::atomic<std::uint64_t> requested_{0};  // the newest generation
    std::atomic<std::uint64_t> withdrawn_{0};  // generations up to this one were withdrawn
    std::atomic<std::uint64_t> actedOn_{0};    // generations up to this one were acted on or withdrawn
    std::atomic<unsigned char> value_{0};
};

}  // namespace sga
