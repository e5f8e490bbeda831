// The transport's two long waits. Only tests change them, through this core
// (never through the exported interface or the environment), so that the
// suite does not spend minutes in them; one test of each keeps the real one.
#pragma once

#include <cstdint>

namespace sga {

struct TransportWaits {
    int retryPauseMillis = 3000;       // before the second attempt of a transfer that ended with an error code
    std::int64_t stallMillis = 20000;  // a file transfer that has not moved for longer is aborted
};

TransportWaits CurrentWaits();
void SetWaitsForTests(const TransportWaits& waits);

}  // namespace sga
