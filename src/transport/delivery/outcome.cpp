#include "transport/delivery/outcome.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "support/json_writer.h"
#include "support/log.h"
#include "support/text.h"
#include "transport/body_mask.h"
#include "transport/curl/curl_trace.h"
#include "transport/failure_messages.h"
#include "transport/http_curl_host.h"

namespace sga {

namespace {

// Whether an answer is one of the platform's: a JSON object. A gateway's or
// proxy's page (whose style sheet may hold braces), or nothing, is not.
bool IsPlatformAnswer(std::string_view body) {
    Json::Value parsed;
    return ParseJson(std::string(body), &parsed) && parsed.isObject();
}

}  // namespace

Outcome::Outcome(std::shared_ptr<RequestTask> task) : task_(std::move(task)) {}

void Outcome::Report(double totalReceive, double received, double bytesPerSecond, DeliveryBatch* outbox) {
    std::unique_lock<SpinLock> lock(mailbox_);
    progressValues_[0] = totalReceive;
    progressValues_[1] = received;
    progressValues_[2] = bytesPerSecond;
    progressWaiting_ = true;
    PostUnlessPosted(lock, outbox);
}

void Outcome::Conclude(const Result& result, DeliveryBatch* outbox) {
    std::unique_lock<SpinLock> lock(mailbox_);
    result_ = result;
    concluded_ = true;
    PostUnlessPosted(lock, outbox);
}

// Queued once at a time: a delivery thread already running the outcome
// takes what the mailbox holds before it lets go of it.
void Outcome::PostUnlessPosted(std::unique_lock<SpinLock>& lock, DeliveryBatch* outbox) {
    if (posted_) return;
    posted_ = true;
    lock.unlock();
    outbox->Add(this);
}

void Outcome::Run() {
    for (;;) {
        std::unique_lock<SpinLock> lock(mailbox_);
        if (progressWaiting_) {
            progressWaiting_ = false;
            const double total = progressValues_[0];
            const double received = progressValues_[1];
            const double speed = progressValues_[2];
            lock.unlock();
            const DownloadProgressCallback callback = task_->host->ProgressCallback();
            if (callback != nullptr) callback(total, received, speed, 1);
            continue;
        }
        if (!concluded_) {
            posted_ = false;
            return;
        }
        lock.unlock();
        try {
            Deliver();
        } catch (...) {
            // Out of memory or similar: the outcome still reaches the host once.
            if (!reported_) {
                try {
                    Fail(CURLE_OUT_OF_MEMORY);
                } catch (...) {
                }
            }
        }
        try {
            FinishLog();
        } catch (...) {
        }
        delete this;
        return;
    }
}

void Outcome::Deliver() {
    switch (result_.early) {
        case Early::NoHandle:
            std::fputs("curl init failed\n", stderr);
            EndEarly(kErrorNoHandle, NoHandleMessage());
            return;
        case Early::NoFile: EndEarly(kErrorDownloadFile, DownloadFileMessage()); return;
        case Early::None: break;
    }
    if (result_.proxyRefused) detail_ = "proxy refused the credentials (HTTP 407)";
    if (result_.code == CURLE_OK && result_.status == 200) return Succeed();
    if (result_.code != CURLE_OK) return Fail(result_.code);
    // The platform's own refusals (a JSON object, whatever the status) are
    // answers; a gateway's or proxy's page, or nothing, is a failure. An
    // error page is never the file.
    if (task_->method == HttpMethod::Post && IsPlatformAnswer(answer_.View())) return Succeed();
    if (detail_.empty()) detail_ = "HTTP " + std::to_string(result_.status) + ", no platform answer";
    if (result_.traced) TraceNote(detail_);
    Fail(CURLE_HTTP_RETURNED_ERROR);
}

// Counted as reported once the host took it: a success that could not be
// handed over (out of memory) becomes a failure the application hears.
void Outcome::Succeed() {
    if (task_->method == HttpMethod::Get)
        task_->host->OnDownloadSucceeded(answer_.CStr(), task_->eventNumber, task_->callbackId);
    else
        task_->host->OnRequestSucceeded(answer_.CStr(), task_->eventNumber, task_->callbackId);
    reported_ = true;
}

void Outcome::Fail(int code) {
    reported_ = true;
    failed_ = true;
    // A stopped or stalled upload names its file; the resource upload, whose
    // text lists only missing files, names its base folder then.
    const std::string& named = code == CURLE_ABORTED_BY_CALLBACK && task_->uploadPathText.empty()
                                   ? task_->uploadSourceText
                                   : task_->uploadPathText;
    const std::u16string message = FailureMessage(code, task_->url, named);
    task_->host->OnRequestFailed(code, message, task_->eventNumber, task_->callbackId);
    CLog& log = CLog::Instance();
    auto lock = log.Lock();
    log.OpenHourlyFile();
    log.Write(1, AnsiCopyOrEmpty(message.c_str()));
    if (!detail_.empty()) log.Write(1, detail_);
    log.Write(1, task_->url);
    log.Write(1, MaskBody(task_->body));
    WriteClosingLines();
    log.Close();
    closed_ = true;
}

void Outcome::EndEarly(int code, const std::u16string& message) {
    reported_ = true;
    failed_ = true;
    task_->host->OnRequestFailed(code, message, task_->eventNumber, task_->callbackId);
}

// Called with the log's lock held.
void Outcome::WriteClosingLines() {
    CLog& log = CLog::Instance();
    log.Write(1, task_->url);
    log.Write(1, MaskBody(task_->body));
}

// Every request ends by closing the log; a failed one first records its URL
// and masked body while the log is open.
void Outcome::FinishLog() {
    if (closed_) return;
    CLog& log = CLog::Instance();
    auto lock = log.Lock();
    if (failed_ && log.IsOpen()) WriteClosingLines();
    log.Close();
}

}  // namespace sga
