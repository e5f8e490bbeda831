// The progress function of file transfers: reports changed byte counts to the
// application's progress callback, aborts a transfer that has not moved for
// more than 20 seconds, and aborts on the application's stop request.
#pragma once

#include <curl/curl.h>

#include <cstdint>

namespace sga {

class CHttpCurlHost;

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
};

constexpr std::int64_t kStallMillis = 20000;

// Installs the progress function with fresh state; the HTTP library's code
// when it refuses it.
CURLcode InstallProgress(CURL* handle, TransferProgress* state, CHttpCurlHost* host);

// One progress call: non-zero aborts the transfer (code 42).
int OnProgress(TransferProgress* state, double totalReceive, double received, double totalSend, double sent,
               std::int64_t nowMillis);

}  // namespace sga
