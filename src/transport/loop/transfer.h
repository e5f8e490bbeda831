// One request from its hand-over to its outcome, as the loop runs it: its
// attempts, each on an easy handle of its own (Begin sets up what is the
// attempt's own on a handle duplicated from the loop's template, End reads
// what the attempt gave, Decide applies the retry rules), then its Outcome,
// handed to delivery. Everything here runs on the thread that drives the
// loop at that moment, with the loop's lock held.
//
// Its state is one value, changed only through SetState, which traces each
// step when the HTTP library's trace is on:
//
//   Waiting --Begin--> Running --End--> Waiting (again at once)
//                                   \-> Paused (again after the pause) --> Waiting
//                                   \-> Concluded (the outcome is handed over)
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "transport/curl/curl_owners.h"
#include "transport/curl/redirect_guard.h"
#include "transport/curl/server_check.h"
#include "transport/delivery/delivery_pool.h"
#include "transport/delivery/outcome.h"
#include "transport/loop/connection_table.h"
#include "transport/loop/transfer_progress.h"
#include "transport/request_task.h"

namespace sga {

class Transfer final : public ProgressSink {
public:
    enum class State { Waiting, Running, Paused, Concluded };

    // Made on the thread that hands the request over; what does not change
    // between attempts is worked out here rather than on the loop. Outcomes
    // and progress go to outbox, the loop's batch for the delivery pool.
    Transfer(std::shared_ptr<RequestTask> task, DeliveryBatch* outbox, std::uint64_t id, bool traced);
    ~Transfer();

    State CurrentState() const { return state_; }
    bool IsFileTransfer() const { return task_->fileTransfer; }
    // Descriptors an attempt holds: its connection, and a download's or
    // upload's local file.
    std::size_t Descriptors() const { return task_->fileTransfer ? 2 : 1; }

    // Sets handle up for the next attempt (Waiting to Running). False: the
    // attempt ended before it started (its end is recorded; the loop goes on
    // with Decide).
    bool Begin(CURL* handle, ConnectionTable* connections);
    // The attempt on its handle ended with code (the library's, or 42 when
    // the loop stopped it).
    void End(CURLcode code);
    // The attempt's setup failed (Begin returned false or threw, code is
    // then the failure's); its resources are released.
    void EndUnstarted(CURLcode code);
    // No handle could be made for an attempt.
    void EndWithoutHandle();
    CURL* Handle() const { return handle_; }
    // Whether an answer of the attempt that ended set a cookie.
    bool SetCookies() const { return setCookies_; }
    // The addresses of the connection the attempt's last request went out
    // on (false when none went out).
    const ConnectionCheck& Connection() const { return connection_; }
    // The stop request or the stall rule, checked by the loop between the
    // library's progress calls: true when the running attempt must stop.
    bool MustStop(std::int64_t nowMillis) const;

    enum class Next { Again, AgainAfterPause, Deliver };
    // After an attempt: another at once (Waiting), another after
    // *pauseMillis (Paused), or the outcome is known.
    Next Decide(int* pauseMillis);
    // A paused transfer's pause is over.
    void Resume() { SetState(State::Waiting); }
    // Hands the outcome to delivery (Concluded); the loop then deletes the
    // transfer.
    void Conclude();

private:
    void SetState(State next);
    // ProgressSink.
    void Report(double totalReceive, double received, double bytesPerSecond) override;
    static size_t AppendToAnswer(char* data, size_t size, size_t count, void* transfer);

    const std::shared_ptr<RequestTask> task_;
    DeliveryBatch* const outbox_;
    const std::uint64_t id_;
    const bool traced_;
    const int attemptsAllowed_;
    Outcome* outcome_;  // the pool's once concluded
    State state_ = State::Waiting;
    bool schemeSpoken_ = true;
    std::string cookieHost_;
    const curl_slist* headers_ = nullptr;  // shared, never freed
    std::optional<std::string> systemProxy_;
    int attemptsMade_ = 0;
    int restarts_ = 0;  // attempts made again because their connection was not clean

    // The running attempt's own resources; all released by End.
    CURL* handle_ = nullptr;
    MimeForm form_;
    OutputFile file_;
    std::optional<RedirectGuard> redirects_;
    std::optional<ServerCheck> server_;
    ConnectionCheck connection_;
    TransferProgress progress_;
    bool answerTooLarge_ = false;

    // What the last attempt gave.
    Outcome::Result result_;
    bool final_ = false;
    bool sentThisAttempt_ = false;  // a request of it may have reached the server
    bool setCookies_ = false;
};

}  // namespace sga
