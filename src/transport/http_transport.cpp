#include "transport/http_transport.h"

#include <curl/curl.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "api/http_curl_host.h"
#include "platform/platform.h"
#include "support/json_writer.h"
#include "support/log.h"
#include "support/text.h"
#include "transport/body_mask.h"
#include "transport/cookie_store.h"
#include "transport/curl_trace.h"
#include "transport/failure_messages.h"
#include "transport/multipart_form.h"
#include "transport/request_task.h"
#include "transport/transfer_progress.h"

namespace sga {

namespace {

constexpr long kConnectTimeoutSeconds = 15;
constexpr long kFileTransferBufferSize = 256 * 1024;
constexpr int kRetryPauseMillis = 3000;

void EnsureCurlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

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

const char* ContentTypeLine(int kind) {
    switch (kind) {
        case 1: return "Content-Type: text / html";
        case 2: return "Content-Type: text / plain";
        case 3: return "Content-Type: text / xml";
        case 4: return "Content-Type: image / gif";
        case 5: return "Content-Type: image / jpeg";
        case 6: return "Content-Type: image / png";
        case 7: return "Content-Type: application / xml";
        case 8: return "Content-Type: application/json";
        case 9: return "Content-Type: application / octet - stream";
        case 10: return "Content-Type: multipart/form-data";
        default: return nullptr;
    }
}

curl_slist* BuildHeaders(int contentKind) {
    const char* lines[] = {"Connection: Keep-Alive", "OrbisHttp: ver1", "Cache-Control: no-cache",
                           ContentTypeLine(contentKind)};
    curl_slist* headers = nullptr;
    for (const char* line : lines) {
        if (line == nullptr) continue;
        curl_slist* longer = curl_slist_append(headers, line);
        if (longer == nullptr) {
            curl_slist_free_all(headers);
            throw std::bad_alloc();
        }
        headers = longer;
    }
    return headers;
}

// SGA_CA_BUNDLE names a CA file (PEM) that verifies servers in place of the
// system's certificate store, e.g. the certificate of a test platform.
void UseCaBundle(CURL* handle) {
    std::string bundle;
    if (platform::EnvironmentValue("SGA_CA_BUNDLE", &bundle) && !bundle.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, bundle.c_str());
}

std::string DownloadFileName(const std::string& body) {
    Json::Value parsed;
    if (!ParseJson(body, &parsed)) return std::string();
    return MemberAsText(parsed, "fileName");
}

class Worker {
public:
    explicit Worker(std::shared_ptr<RequestTask> task) : task_(std::move(task)) {}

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
        const bool fileTransfer = download || IsFileTransfer(task_->eventNumber);
        const int attempts = task_->uploadPath ? 1 : 2;
        CURLcode code = CURLE_OK;
        long status = 0;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            if (attempt > 0) {
                if (code != CURLE_OK) platform::SleepMillis(kRetryPauseMillis);
                response_.clear();
            }
            bool stopped = false;
            if (!RunAttempt(fileTransfer, download, &code, &status, &stopped)) return;
            if (stopped) {
                // A stopped transfer is decided by its code alone (a download's
                // error page still is not the file).
                if (code != CURLE_OK) Fail(code);
                else if (download && status != 200) Fail(CURLE_HTTP_RETURNED_ERROR);
                else Succeed();
                return;
            }
            if (code == CURLE_OK && status == 200) {
                Succeed();
                return;
            }
        }
        if (code != CURLE_OK) Fail(code);
        else if (download) Fail(CURLE_HTTP_RETURNED_ERROR);  // an error page is not the file
        else Succeed();
    }

    // One attempt; false when the task ended before a transfer (no handle,
    // no download file), after reporting it. Every resource of the attempt
    // is owned, so nothing leaks when an allocation throws half way.
    bool RunAttempt(bool fileTransfer, bool download, CURLcode* code, long* status, bool* stopped) {
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
        if (!handle) {
            std::fputs("curl init failed\n", stderr);
            EndEarly(kErrorNoHandle, NoHandleMessage());
            return false;
        }
        CURL* h = handle.get();
        std::unique_ptr<FILE, decltype(&std::fclose)> file(nullptr, &std::fclose);
        if (download) {
            const std::string name = DownloadFileName(task_->body);
            file.reset(platform::OpenFileAnsi(name, "wb+"));
            if (!file) {
                handle.reset();
                EndEarly(kErrorDownloadFile, DownloadFileMessage());
                return false;
            }
            response_ = name;
        }
        std::unique_ptr<curl_mime, decltype(&curl_mime_free)> form(nullptr, &curl_mime_free);
        if (task_->uploadPath) {
            form.reset(BuildForm(h, *task_));
            task_->uploadPath.reset();
        }
        std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(BuildHeaders(task_->contentKind),
                                                                           &curl_slist_free_all);
        TransferProgress progress;

        const long timeout = fileTransfer ? 0L : static_cast<long>(task_->bodyAsSent.size() / 1000 + 30);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        curl_easy_setopt(h, CURLOPT_TIMEOUT, timeout);
        curl_easy_setopt(h, CURLOPT_URL, task_->url.c_str());
        UseCaBundle(h);
        if (download) {
            curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteToFile);
            curl_easy_setopt(h, CURLOPT_WRITEDATA, file.get());
        } else {
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(task_->bodyAsSent.size()));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, task_->bodyAsSent.c_str());
            curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &AppendToBuffer);
            curl_easy_setopt(h, CURLOPT_WRITEDATA, &response_);
        }
        curl_easy_setopt(h, CURLOPT_POST, download ? 0L : 1L);
        if (download) curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        if (form) curl_easy_setopt(h, CURLOPT_MIMEPOST, form.get());
        InstallTrace(h);
        curl_easy_setopt(h, CURLOPT_HEADER, 0L);
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_USERAGENT, "Orbis");
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
        CURLcode result = CURLE_OK;
        if (fileTransfer) {
            curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kFileTransferBufferSize);
            result = InstallProgress(h, &progress, task_->host);
        }
        if (result != CURLE_OK) {
            // No progress function, no transfer: the task fails at once with
            // the library's code and leaves the stop request alone.
            *code = result;
            *stopped = true;
            return true;
        }
        CookieStore& cookies = CookieStore::Instance();
        const auto fed = cookies.Feed(h);
        result = curl_easy_perform(h);
        cookies.Collect(h, fed);
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, status);
        handle.reset();
        form.reset();
        if (file && std::fclose(file.release()) != 0 && result == CURLE_OK) result = CURLE_WRITE_ERROR;
        *code = result;
        if (fileTransfer && task_->host->ClearStopRequest()) *stopped = true;
        return true;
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

int StartTask(std::shared_ptr<RequestTask> task) {
    EnsureCurlGlobalInit();
    CHttpCurlHost* host = task->host;
    const int eventNumber = task->eventNumber;
    const int callbackId = task->callbackId;
    bool started = false;
    try {
        started = platform::StartDetachedThread([task]() mutable { Worker(std::move(task)).Run(); });
    } catch (...) {
        started = false;
    }
    if (!started) host->OnRequestFailed(kErrorNoThread, NoThreadMessage(), eventNumber, callbackId);
    return 0;
}

}  // namespace

bool IsFileTransfer(int eventNumber) {
    return eventNumber == 8 || eventNumber == 9 || eventNumber == 17 || eventNumber == 30 || eventNumber == 38;
}

int HttpPost(CHttpCurlHost* host, int eventNumber, const std::string& url, const std::string& body, int contentKind,
             const char16_t* uploadPath, const char* uploadFieldName) {
    auto task = std::make_shared<RequestTask>();
    task->eventNumber = eventNumber;
    task->host = host;
    task->contentKind = contentKind;
    task->url = url;
    task->body = body;
    task->callbackId = host->CurrentCallbackId();
    task->bodyAsSent = Utf8FromAnsi(body);
    task->method = HttpMethod::Post;
    if (uploadPath != nullptr && uploadPath[0] != 0) {
        task->uploadPath = std::u16string(uploadPath);
        task->uploadFieldName = uploadFieldName != nullptr && uploadFieldName[0] != '\0' ? uploadFieldName : "file";
    }
    return StartTask(std::move(task));
}

int HttpGet(CHttpCurlHost* host, int eventNumber, const std::string& url, const std::string& body) {
    auto task = std::make_shared<RequestTask>();
    task->eventNumber = eventNumber;
    task->host = host;
    task->contentKind = 0;
    task->url = url;
    task->body = body;
    task->callbackId = host->CurrentCallbackId();
    task->bodyAsSent = body;
    task->method = HttpMethod::Get;
    return StartTask(std::move(task));
}

}  // namespace sga
