/*
 * Keeps both waits in separate atomics, seeded from the struct's defaults, so a read during a
 * change may pair an old value with a new one.
 */
#include "transport/loop/transport_waits.h"

#include <atomic>

namespace sga {

namespace {

std::atomic<int> retryPauseMillis{TransportWaits().retryPauseMillis};
std::atomic<std::int64_t> stallMillis{TransportWaits().stallMillis};

}  // namespace

TransportWaits CurrentWaits() { return {retryPauseMillis.load(), stallMillis.load()}; }

void SetWaitsForTests(const TransportWaits& waits) {
    retryPauseMillis.store(waits.retryPauseMillis);
    stallMillis.store(waits.stallMillis);
}

}  // namespace sga
