// The progress function of file transfers: reports changed byte counts to the
// application's progress callback, aborts a transfer that has not moved for
// more than 20 seconds, and aborts on the application's stop request.
#pragma once

#include <curl/curl.h>

#include <cstdint>

#include "transport/transfer_stop.h"

namespace sga {

class CHttpCurlHost;

// Where changed byte counts go when the application's callback must not run
// where the transfer runs: the loop hands them to a delivery thread.
class ProgressSink {
public:
    virtual void Report(double totalReceive, double received, double bytesPerSecond) = 0;

protected:
    ~ProgressSink() = default;
};

struct TransferProgress {
    CHttpCurlHost* host = nullptr;
    CURL* handle = nullptr;
    // Byte counts at the last change, truncated toward zero. They are kept in
    // 64 bits: counts held in 32 bits stop changing beyond 2 GiB, and such a
    // transfer would then be taken for stalled and aborted.
    std::int64_t lastReceived = 0;
    std::int64_t lastSent = 0;
    std::int64_t lastChangeTime = 0;
    bool started = false;
    int stallCount = 0;
    // The stall period, and the stop mark the transfer took when it was
    // handed to the transport: a stop requested after it aborts the transfer.
    std::int64_t stallMillis = 20000;
    TransferStop::Mark stopMark = 0;
    // Null: the host's progress callback is called directly.
    ProgressSink* sink = nullptr;
};

// Installs the progress function with fresh state for one attempt; the HTTP
// library's code when it refuses it.
CURLcode InstallProgress(CURL* handle, TransferProgress* state, CHttpCurlHost* host, TransferStop::Mark stopMark,
                         ProgressSink* sink = nullptr);
// The stall rule between progress calls: true when the transfer has not
// moved for longer than the stall period (the HTTP library calls the
// progress function only when something happens on the transfer).
bool Stalled(const TransferProgress& state, std::int64_t nowMillis);

// One progress call: non-zero aborts the transfer (code 42).
int OnProgress(TransferProgress* state, double totalReceive, double received, double totalSend, double sent,
               std::int64_t nowMillis);

}  // namespace sga
