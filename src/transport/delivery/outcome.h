// What a request ends with, as the loop hands it to the delivery pool: the
// answer step and the application's callback, then the failure report in the
// log. Made with the transfer, so that a file transfer's byte counts can
// reach the application's progress callback the same way, the latest values
// only and always before the outcome. It is its own delivery job (handing
// it over cannot fail) and deletes itself once delivered.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

#include "support/spin_lock.h"
#include "transport/delivery/delivery_pool.h"
#include "transport/loop/answer_buffer.h"
#include "transport/request_task.h"

namespace sga {

// An answer held in memory (every request but a download) is cut off beyond
// this, after decoding: the transfer fails with code 63.
constexpr std::size_t kAnswerLimitBytes = 64u << 20;

class Outcome final : public DeliveryJob {
public:
    // Why a request ended before any attempt could run.
    enum class Early { None, NoHandle, NoFile };
    struct Result {
        Early early = Early::None;
        CURLcode code = CURLE_OK;
        long status = 0;
        bool proxyRefused = false;
        bool traced = false;  // the HTTP library's trace is on
    };

    explicit Outcome(std::shared_ptr<RequestTask> task);

    // ---- On the thread that drives the loop ----
    // Where the running attempt's answer goes (a download: the file's name).
    AnswerBuffer& Answer() { return answer_; }
    // The latest byte counts of a file transfer; queued in outbox unless
    // already queued.
    void Report(double totalReceive, double received, double bytesPerSecond, DeliveryBatch* outbox);
    // The outcome is known: queued in outbox; the pool owns it from now on.
    void Conclude(const Result& result, DeliveryBatch* outbox);

    // ---- On a delivery thread ----
    void Run() override;

private:
    void PostUnlessPosted(std::unique_lock<SpinLock>& lock, DeliveryBatch* outbox);
    void Deliver();
    void Succeed();
    void Fail(int code);
    void EndEarly(int code, const std::u16string& message);
    void WriteClosingLines();
    void FinishLog();

    const std::shared_ptr<RequestTask> task_;
    AnswerBuffer answer_{kAnswerLimitBytes};
    Result result_;
    std::string detail_;  // what the log adds to a failure's message

    // Between the loop and the delivery threads.
    SpinLock mailbox_;  // the delivery thread that deletes the outcome may take it last
    bool posted_ = false;  // in the pool's queue or running there
    bool progressWaiting_ = false;
    double progressValues_[3] = {0, 0, 0};
    bool concluded_ = false;  // known; delivered after the progress

    // On the delivery thread.
    bool reported_ = false;
    bool failed_ = false;
    bool closed_ = false;
};

}  // namespace sga
