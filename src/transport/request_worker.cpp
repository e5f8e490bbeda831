#include "transport/request_worker.h"

#include <curl/curl.h>

#include <cstdio>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "support/json_writer.h"
#include "support/log.h"
#include "support/text.h"
#include "transport/body_mask.h"
#include "transport/cookie_store.h"
#include "transport/curl_options.h"
#include "transport/curl_owners.h"
#include "transport/curl_trace.h"
#include "transport/failure_messages.h"
#include "transport/handle_pool.h"
#include "transport/http_curl_host.h"
#include "transport/multipart_form.h"
#include "transport/proxy_setting.h"
#include "transport/redirect_guard.h"
#include "transport/server_check.h"
#include "transport/transfer_progress.h"
#include "transport/transfer_slots.h"
#include "transport/transport_waits.h"

namespace sga {

namespace {

constexpr long kConnectTimeoutSeconds = 15;
constexpr long kFileTransferBufferSize = 256 * 1024;

size_t AppendToBuffer(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// A block the file does not take whole is reported as a shortfall, so the
// transfer fails (write error) instead of leaving a truncated file that is
// reported as a success.
size_t WriteToFile(char* data, size_t size, size_t count, void* user) {
    return std::fwrite(data, 1, size * count, static_cast<FILE*>(user));
}

std::string DownloadFileName(const std::string& body) {
    Json::Value parsed;
    if (!ParseJson(body, &parsed)) return std::string();
    return MemberAsText(parsed, "fileName");
}

struct Attempt {
    enum class End { Transfer, NoHandle, NoFile };
    End end = End::Transfer;
    CURLcode code = CURLE_OK;
    long status = 0;
    // Decided by its code alone, without another attempt: a stopped file
    // transfer, a progress function the library refused, a redirect that was
    // not followed.
    bool final = false;
};

class RequestWorker {
public:
    explicit RequestWorker(std::shared_ptr<RequestTask> task) : task_(std::move(task)) {}

    void Run() {
        try {
            Perform();
        } catch (...) {
            // Out of memory or similar: the outcome still reaches the host once.
            if (!reported_) Fail(CURLE_OUT_OF_MEMORY);
        }
        FinishLog();
    }

private:
    void Perform() {
        // The download is the one GET; under a custom event number it is still
        // a download and a file transfer.
        const bool download = task_->method == HttpMethod::Get;
        const int attempts = task_->uploadPath ? 1 : 2;
        Attempt attempt;
        for (int n = 0; n < attempts; ++n) {
            if (n > 0) {
                if (attempt.code != CURLE_OK) platform::SleepMillis(CurrentWaits().retryPauseMillis);
                response_.clear();
            }
            attempt = RunAttempt(download);
            if (attempt.end == Attempt::End::NoHandle) {
                std::fputs("curl init failed\n", stderr);
                EndEarly(kErrorNoHandle, NoHandleMessage());
                return;
            }
            if (attempt.end == Attempt::End::NoFile) {
                EndEarly(kErrorDownloadFile, DownloadFileMessage());
                return;
            }
            if (attempt.final) break;
            if (attempt.code == CURLE_OK && attempt.status == 200) {
                Succeed();
                return;
            }
        }
        if (attempt.code != CURLE_OK) Fail(attempt.code);
        // An error page is not the file; for a stopped download too.
        else if (download && (!attempt.final || attempt.status != 200)) Fail(CURLE_HTTP_RETURNED_ERROR);
        else Succeed();
    }

    // One transfer. Its slot and its handle are given back before the
    // outcome is delivered, and every resource is owned, so nothing leaks
    // when an allocation throws half way.
    Attempt RunAttempt(bool download) {
        Attempt result;
        TransferSlot slot(TransferSlots::Instance());
        MimeForm form;  // before the handle: it is given back before the form is freed
        HandlePool& pool = HandlePool::Instance();
        PooledHandle handle = pool.Take();
        if (!handle) {
            result.end = Attempt::End::NoHandle;
            return result;
        }
        CURL* h = handle.get();
        OutputFile file;
        if (download) {
            const std::string name = DownloadFileName(task_->body);
            file.reset(task_->downloadPath.empty() ? platform::OpenFileAnsi(name, "wb+")
                                                   : platform::OpenFileWide(task_->downloadPath, "wb+"));
            if (!file) {
                result.end = Attempt::End::NoFile;
                return result;
            }
            response_ = name;
        }
        if (task_->uploadPath) {
            form.reset(BuildForm(h, *task_));
            task_->uploadPath.reset();
        }
        const HeaderList headers = RequestHeaders(task_->contentKind);
        const bool fileTransfer = task_->fileTransfer;
        TransferProgress progress;
        RedirectGuard redirects(h, !download);
        ServerCheck server(h);

        CurlOptions options(h);
        options.Set(CURLOPT_NOSIGNAL, 1L);
        if (pool.Share() != nullptr) options.Set(CURLOPT_SHARE, pool.Share());
        options.Set(CURLOPT_MAXCONNECTS, static_cast<long>(TransferLimits::kConnectionsPerHandle));
        const long timeout = fileTransfer ? 0L : static_cast<long>(task_->bodyAsSent.size() / 1000 + 30);
        options.Set(CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds).Set(CURLOPT_TIMEOUT, timeout);
        // A certificate-authority file named for the platform replaces the
        // system's store (its folder of certificates too).
        std::string authorities;
        if (platform::CertificateAuthorityFile(&authorities)) {
            options.Set(CURLOPT_CAINFO, authorities.c_str()).Set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
        }
        options.Set(CURLOPT_URL, task_->url.c_str()).Then(server.Install()).Then(InstallSystemProxy(h, task_->url));
        if (download) {
            options.Set(CURLOPT_WRITEFUNCTION, &WriteToFile).Set(CURLOPT_WRITEDATA, file.get());
        } else {
            options.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(task_->bodyAsSent.size()))
                .Set(CURLOPT_POSTFIELDS, task_->bodyAsSent.c_str())
                .Set(CURLOPT_WRITEFUNCTION, &AppendToBuffer)
                .Set(CURLOPT_WRITEDATA, &response_);
        }
        options.Set(CURLOPT_POST, download ? 0L : 1L);
        if (download) options.Set(CURLOPT_HTTPGET, 1L);
        if (form) options.Set(CURLOPT_MIMEPOST, form.get());
        options.Then(InstallTrace(h));
        options.Set(CURLOPT_HEADER, 0L).Then(redirects.Install());
        options.Set(CURLOPT_USERAGENT, "Orbis").Set(CURLOPT_HTTPHEADER, headers.get());
        if (fileTransfer) options.Set(CURLOPT_BUFFERSIZE, kFileTransferBufferSize);
        if (form) options.Set(CURLOPT_UPLOAD_BUFFERSIZE, kFileTransferBufferSize);
        if (!options.Ok()) {
            result.code = options.Code();
            return result;
        }
        if (fileTransfer) {
            const CURLcode installed = InstallProgress(h, &progress, task_->host, task_->stopMark);
            if (installed != CURLE_OK) {
                // No progress function, no transfer: the task fails at once
                // with the library's code and leaves the stop request alone.
                result.code = installed;
                result.final = true;
                return result;
            }
        }
        CookieStore& cookies = CookieStore::Instance();
        CookieStore::Snapshot fed;
        result.code = cookies.Feed(h, handle.Fresh(), handle.Cookies(), &fed);
        // Until the engine is known to hold a snapshot, the next request on
        // this handle feeds it anew.
        handle.SetCookies(nullptr);
        if (result.code != CURLE_OK) return result;

        result.code = curl_easy_perform(h);
        // Only an answer that set a cookie can have changed the jar; an
        // engine no answer changed still holds what it was fed.
        handle.SetCookies(redirects.CookieSet() ? cookies.Collect(h, fed) : fed);
        if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status) != CURLE_OK) result.status = 0;
        handle.Return();
        form.reset();
        if (file && std::fclose(file.release()) != 0 && result.code == CURLE_OK) result.code = CURLE_WRITE_ERROR;
        slot.Release();

        if (redirects.Refused() || result.code == CURLE_TOO_MANY_REDIRECTS) {
            // Sending it again would only meet the same redirect.
            result.code = CURLE_TOO_MANY_REDIRECTS;
            result.final = true;
        }
        if (server.Refused()) {
            // The same server would be refused again.
            result.code = kServerRefusedCode;
            result.final = true;
        }
        if (fileTransfer && task_->host->Stop().Acknowledge(task_->stopMark)) result.final = true;
        return result;
    }

    // Counted as reported once the host took it: a success that could not
    // be handed over (out of memory) becomes a failure the application hears.
    void Succeed() {
        if (task_->method == HttpMethod::Get)
            task_->host->OnDownloadSucceeded(response_.c_str(), task_->eventNumber, task_->callbackId);
        else
            task_->host->OnRequestSucceeded(response_.c_str(), task_->eventNumber, task_->callbackId);
        reported_ = true;
    }

    void Fail(int code) {
        reported_ = true;
        failed_ = true;
        // A stopped or stalled upload names its file; the resource upload, whose
        // text lists only missing files, names its base folder then.
        const std::string& named =
            code == CURLE_ABORTED_BY_CALLBACK && task_->uploadPathText.empty() ? task_->uploadSourceText
                                                                               : task_->uploadPathText;
        const std::u16string message = FailureMessage(code, task_->url, named);
        task_->host->OnRequestFailed(code, message, task_->eventNumber, task_->callbackId);
        CLog& log = CLog::Instance();
        auto lock = log.Lock();
        log.OpenHourlyFile();
        log.Write(1, AnsiCopyOrEmpty(message.c_str()));
        log.Write(1, task_->url);
        log.Write(1, MaskBody(task_->body));
        WriteClosingLines(log);
        log.Close();
        closed_ = true;
    }

    void EndEarly(int code, const std::u16string& message) {
        reported_ = true;
        failed_ = true;
        task_->host->OnRequestFailed(code, message, task_->eventNumber, task_->callbackId);
    }

    void WriteClosingLines(CLog& log) {
        log.Write(1, task_->url);
        log.Write(1, MaskBody(task_->body));
    }

    // Every task ends by closing the log; a failed one first records its URL
    // and masked body while the log is open.
    void FinishLog() {
        if (closed_) return;
        CLog& log = CLog::Instance();
        auto lock = log.Lock();
        if (failed_ && log.IsOpen()) WriteClosingLines(log);
        log.Close();
    }

    std::shared_ptr<RequestTask> task_;
    std::string response_;
    bool reported_ = false;
    bool failed_ = false;
    bool closed_ = false;
};

}  // namespace

void RunRequest(std::shared_ptr<RequestTask> task) { RequestWorker(std::move(task)).Run(); }

}  // namespace sga
