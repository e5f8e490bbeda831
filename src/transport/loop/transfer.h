// One request from its hand-over to its outcome. On the loop thread it runs
// its attempts, each on an easy handle the loop lends it: Begin sets the
// handle up from the task, End reads what the attempt gave, Decide applies
// the retry rule. Its outcome is then delivered on a delivery thread (the
// transfer is its own delivery job, so handing it over cannot fail): the
// answer step and the callback, then the failure report in the log. Byte
// counts of a file transfer reach the application's progress callback the
// same way, the latest values only, always before the outcome.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "support/spin_lock.h"
#include "transport/loop/answer_buffer.h"
#include "transport/curl/cookie_store.h"
#include "transport/curl/curl_owners.h"
#include "transport/delivery/delivery_pool.h"
#include "transport/loop/connection_check.h"
#include "transport/curl/redirect_guard.h"
#include "transport/request_task.h"
#include "transport/curl/server_check.h"
#include "transport/loop/transfer_progress.h"

namespace sga {

// An answer held in memory (every request but a download) is cut off beyond
// this, after decoding: the transfer fails with code 63.
constexpr std::size_t kAnswerLimitBytes = 64u << 20;

class Transfer final : public DeliveryJob, public ProgressSink {
public:
    // Outcomes and progress go to outbox, the loop's batch for the delivery
    // pool (added to on the loop thread only).
    Transfer(std::shared_ptr<RequestTask> task, DeliveryBatch* outbox);
    ~Transfer() override;

    bool IsFileTransfer() const { return task_->fileTransfer; }
    // Descriptors an attempt holds: its connection, and a download's or
    // upload's local file.
    std::size_t Descriptors() const { return task_->fileTransfer ? 2 : 1; }

    // ---- On the loop thread ----
    // Sets handle up for the next attempt. False: the attempt ended before
    // it started (its end is recorded; the loop goes on with Decide).
    bool Begin(CURL* handle, const IdleConnections* idle);
    // The attempt on its handle ended with code (the library's, or 42 when
    // the loop stopped it).
    void End(CURLcode code);
    // Whether an answer of the attempt that ended set a cookie.
    bool SetCookies() const { return setCookies_; }
    // The attempt's setup failed (Begin returned false or threw, code is
    // then the failure's); its resources are released.
    void EndUnstarted(CURLcode code);
    // No handle could be made for an attempt.
    void EndWithoutHandle();
    CURL* Handle() const { return handle_; }
    // The stop request or the stall rule, checked by the loop between the
    // library's progress calls: true when the running attempt must stop.
    bool MustStop(std::int64_t nowMillis) const;

    enum class Next { Again, AgainAfterPause, Deliver };
    // After an attempt: another at once, another after *pauseMillis, or the
    // outcome is known.
    Next Decide(int* pauseMillis);
    // Hands the outcome to the delivery pool (through the outbox); the
    // transfer is the pool's from now on and deletes itself once delivered.
    void Deliver();

    // ---- On a delivery thread ----
    void Run() override;

private:
    enum class Early { None, NoHandle, NoFile };

    // ProgressSink, on the loop thread.
    void Report(double totalReceive, double received, double bytesPerSecond) override;
    void PostUnlessPosted(std::unique_lock<SpinLock>& lock);
    void Conclude();
    void Succeed();
    void Fail(int code);
    void EndEarly(int code, const std::u16string& message);
    void WriteClosingLines();
    void FinishLog();
    static size_t AppendToBuffer(char* data, size_t size, size_t count, void* transfer);

    std::shared_ptr<RequestTask> task_;
    DeliveryBatch* const outbox_;
    const int attemptsAllowed_;
    bool schemeSpoken_ = true;
    std::string authorities_;
    std::string cookieHost_;
    std::optional<std::string> systemProxy_;
    int attemptsMade_ = 0;
    int restarts_ = 0;  // attempts made again because their connection was not clean

    // The running attempt's own resources; all released by End.
    CURL* handle_ = nullptr;
    MimeForm form_;
    const curl_slist* headers_ = nullptr;  // shared, never freed
    OutputFile file_;
    std::optional<RedirectGuard> redirects_;
    std::optional<ServerCheck> server_;
    ConnectionCheck connection_;
    TransferProgress progress_;
    bool answerTooLarge_ = false;
    bool setCookies_ = false;

    // What the last attempt gave.
    Early early_ = Early::None;
    CURLcode code_ = CURLE_OK;
    long status_ = 0;
    bool final_ = false;
    bool sentThisAttempt_ = false;  // a request of it may have reached the server
    bool proxyRefused_ = false;
    AnswerBuffer response_{kAnswerLimitBytes};
    std::string detail_;  // what the log adds to a failure's message

    // Between the loop and the delivery threads.
    SpinLock mailbox_;  // the delivery thread that deletes the transfer may take it last
    bool posted_ = false;    // in the pool's queue or running there
    bool progressWaiting_ = false;
    double progressValues_[3] = {0, 0, 0};
    bool concluded_ = false;  // the outcome is known; delivered after the progress
    bool reported_ = false;
    bool failed_ = false;
    bool closed_ = false;
};

}  // namespace sga
