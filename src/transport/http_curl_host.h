// The object a request's outcome is reported to, and the state every
// request copies or watches. The transport owns this interface; the manager
// implements it.
#pragma once

#include <atomic>
#include <string>

#include "sga.h"
#include "transport/transfer_stop.h"

namespace sga {

class CHttpCurlHost {
public:
    CHttpCurlHost() = default;
    CHttpCurlHost(const CHttpCurlHost&) = delete;
    CHttpCurlHost& operator=(const CHttpCurlHost&) = delete;

    // The report of a failed request. The message is the library's
    // own text, held as UTF-16 so it reaches the application intact whatever
    // the ANSI code page.
    virtual void OnRequestFailed(int errorCode, const std::u16string& message, int eventNumber, int callbackId);
    // The report of a completed request; body is the answer as received.
    virtual void OnRequestSucceeded(const char* body, int eventNumber, int callbackId);
    // The report of a completed download; fileName is the local file
    // (ANSI text), whatever event number the download carries.
    virtual void OnDownloadSucceeded(const char* fileName, int eventNumber, int callbackId);
    virtual ~CHttpCurlHost() = default;

    // The callback id copied into every request created from now on.
    int CurrentCallbackId() const { return currentCallbackId_.load(); }
    void SetCurrentCallbackId(int id) { currentCallbackId_.store(id); }

    // File transfers watch these: the application's stop request and its
    // progress callback.
    TransferStop& Stop() { return stop_; }
    unsigned char StopRequest() const { return stop_.Value(); }
    DownloadProgressCallback ProgressCallback() const { return progressCallback_.load(); }
    void SetProgressCallback(DownloadProgressCallback callback) { progressCallback_.store(callback); }

private:
    std::atomic<int> currentCallbackId_{0};
    TransferStop stop_;
    std::atomic<DownloadProgressCallback> progressCallback_{nullptr};
};

}  // namespace sga
