/*
 * Feeds libcurl's transfer counts into one attempt's TransferProgress and turns a stop request or
 * a stall into an abort. InstallProgress resets that state and registers XferInfo, which adds the
 * monotonic time and calls OnProgress. Stalled applies the same limit without changing the state,
 * so it can be asked between callbacks. The library keeps the bare state pointer, so the state
 * must outlive the transfer.
 */
#include "transport/loop/transfer_progress.h"

#include "transport/http_curl_host.h"
#include "platform/platform.h"
#include "transport/loop/transport_waits.h"

namespace sga {

namespace {

// Toward zero; a value beyond the 64-bit range (or not a number) is pinned
// rather than left to undefined behaviour.
std::int64_t Truncated(double value) {
    // The upper bound is 2^63, excluded because the cast could not hold it. NaN fails both
    // comparisons and becomes INT64_MIN.
    if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0)) return value > 0 ? INT64_MAX : INT64_MIN;
    return static_cast<std::int64_t>(value);
}

int XferInfo(void* data, curl_off_t totalReceive, curl_off_t received, curl_off_t totalSend, curl_off_t sent) {
    return OnProgress(static_cast<TransferProgress*>(data), static_cast<double>(totalReceive),
                      static_cast<double>(received), static_cast<double>(totalSend), static_cast<double>(sent),
                      platform::MonotonicMillis());
}

}  // namespace

CURLcode InstallProgress(CURL* handle, TransferProgress* state, CHttpCurlHost* host, TransferStop::Mark stopMark,
                         ProgressSink* sink) {
    *state = TransferProgress();
    state->host = host;
    state->sink = sink;
    state->handle = handle;
    state->stopMark = stopMark;
    state->stallMillis = CurrentWaits().stallMillis;
    // The library calls no progress function until this option is cleared.
    CURLcode code = curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &XferInfo);
    if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_XFERINFODATA, state);
    return code;
}

int OnProgress(TransferProgress* state, double totalReceive, double received, double /*totalSend*/, double sent,
               std::int64_t nowMillis) {
    if (state->host != nullptr && state->host->Stop().Applies(state->stopMark)) return 1;
    // Without a start time, the first call would measure from zero and could look like a stall.
    if (!state->started) {
        state->started = true;
        state->lastChangeTime = nowMillis;
    }
    const std::int64_t receivedNow = Truncated(received);
    const std::int64_t sentNow = Truncated(sent);
    // Either direction counts as movement, so an upload that receives nothing yet is not stalled.
    if (receivedNow != state->lastReceived || sentNow != state->lastSent) {
        state->lastReceived = receivedNow;
        state->lastSent = sentNow;
        curl_off_t bytesPerSecond = 0;
        if (state->handle == nullptr ||
            curl_easy_getinfo(state->handle, CURLINFO_SPEED_DOWNLOAD_T, &bytesPerSecond) != CURLE_OK)
            bytesPerSecond = 0;
        const double speed = static_cast<double>(bytesPerSecond);
        if (state->sink != nullptr) {
            state->sink->Report(totalReceive, received, speed);
        } else {
            const DownloadProgressCallback callback =
                state->host != nullptr ? state->host->ProgressCallback() : nullptr;
            if (callback != nullptr) callback(totalReceive, received, speed, 1);
        }
        state->lastChangeTime = nowMillis;
    }
    // Checked after the change above, so a call with new counts cannot stall. At 20000, a gap of
    // 20000 goes on and 20001 aborts.
    if (nowMillis - state->lastChangeTime > state->stallMillis) {
        state->lastChangeTime = nowMillis;
        ++state->stallCount;
    }
    if (state->stallCount >= 1) {
        state->stallCount = 0;
        return 1;
    }
    return 0;
}

bool Stalled(const TransferProgress& state, std::int64_t nowMillis) {
    return state.started && nowMillis - state.lastChangeTime > state.stallMillis;
}

}  // namespace sga
