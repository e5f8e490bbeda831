#include "transport/loop/transfer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/platform.h"
#include "support/json_writer.h"
#include "support/log.h"
#include "support/text.h"
#include "transport/body_mask.h"
#include "transport/curl/curl_options.h"
#include "transport/curl/curl_trace.h"
#include "transport/failure_messages.h"
#include "transport/http_curl_host.h"
#include "transport/multipart_form.h"
#include "transport/curl/proxy_setting.h"
#include "transport/loop/transport_waits.h"

namespace sga {

namespace {

constexpr long kConnectTimeoutSeconds = 15;
constexpr long kFileTransferBufferSize = 256 * 1024;
// Attempts made again at once because the connection they were given was
// not clean; beyond this the next one asks for a new connection.
constexpr int kRestartsOnKeptConnections = 3;
constexpr long kContinueWaitMillis = 200;
constexpr long kProxyRefusedStatus = 407;

// Whether an answer is one of the platform's: a JSON object. A gateway's or
// proxy's page (whose style sheet may hold braces), or nothing, is not.
bool IsPlatformAnswer(std::string_view body) {
    Json::Value parsed;
    return ParseJson(std::string(body), &parsed) && parsed.isObject();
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

// The certificate authorities: a file named for the platform replaces the
// system's store; otherwise the HTTP library's own bundle. Either way a file
// alone, with no folder of certificates beside it, so that the loop's one
// multi handle reads it once and keeps the store for every transfer. Empty:
// the TLS library's default.
std::string Authorities() {
    // Where the platform judges servers itself, the TLS library's store is
    // not used.
    if (ServerCheck::Active()) return std::string();
    std::string authorities;
    if (platform::CertificateAuthorityFile(&authorities)) return authorities;
    // Built into the HTTP library: read once.
    static const std::string* const builtIn = [] {
        const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
        return new std::string(version != nullptr && version->cainfo != nullptr ? version->cainfo : "");
    }();
    return *builtIn;
}

// Whether the URL names http or https (or no scheme the HTTP library would
// guess as another). A URL that does not parse is left to the library,
// which fails it with its own code.
bool SpokenScheme(const std::string& url) {
    // Nearly every URL names its scheme: those need no parse.
    if (curl_strnequal(url.c_str(), "http://", 7) != 0 || curl_strnequal(url.c_str(), "https://", 8) != 0)
        return true;
    ParsedUrl parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(),
                                CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return true;
    char* scheme = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return true;
    const CurlText owned(scheme);
    return std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0;
}

}  // namespace

Transfer::Transfer(std::shared_ptr<RequestTask> task, DeliveryBatch* outbox)
    : task_(std::move(task)), outbox_(outbox), attemptsAllowed_(task_->uploadPath ? 1 : 2) {
    // What does not change between attempts is worked out here, on the
    // thread that hands the request over, rather than on the loop.
    schemeSpoken_ = SpokenScheme(task_->url);
    headers_ = SharedRequestHeaders(task_->contentKind);
    authorities_ = Authorities();
    cookieHost_ = CookieHostOf(task_->url);
    std::string proxy;
    if (SystemProxyFor(task_->url, &proxy)) systemProxy_ = std::move(proxy);
}

Transfer::~Transfer() = default;

size_t Transfer::AppendToBuffer(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    switch (transfer->response_.Append(data, length)) {
        case AnswerBuffer::Added::Yes: return length;
        case AnswerBuffer::Added::OverLimit: transfer->answerTooLarge_ = true; return 0;  // stops reading at once
        case AnswerBuffer::Added::NoMemory: return 0;  // the transfer fails with a write error
    }
    return 0;
}

bool Transfer::Begin(CURL* h, const IdleConnections* idle) {
    // The download is the one GET; under a custom event number it is still
    // a download and a file transfer.
    const bool download = task_->method == HttpMethod::Get;
    handle_ = h;
    code_ = CURLE_OK;
    status_ = 0;
    final_ = false;
    answerTooLarge_ = false;
    response_.Clear();
    // Any other scheme fails before anything is opened, read or connected
    // (the library's protocol list below holds for redirects).
    if (!schemeSpoken_) {
        code_ = CURLE_UNSUPPORTED_PROTOCOL;
        final_ = true;
        return false;
    }
    if (download) {
        const std::string name = DownloadFileName(task_->body);
        // Opened by the name the application gave; its ANSI form is what
        // the answer reports.
        file_.reset(task_->downloadPath.empty() ? platform::OpenFileAnsi(name, "wb+")
                                                : platform::OpenFileWide(task_->downloadPath, "wb+"));
        if (!file_) {
            early_ = Early::NoFile;
            return false;
        }
        response_.Assign(name);
    }
    // The upload path stays with the task: an attempt made again because of
    // an unclean connection builds its form anew.
    if (task_->uploadPath) form_.reset(BuildForm(h, *task_));
    const bool fileTransfer = task_->fileTransfer;
    redirects_.emplace(h, !download);
    server_.emplace(h);
    connection_.idle = idle;
    connection_.server = ServerCheck::Active() ? &*server_ : nullptr;
    connection_.heads = &*redirects_;
    connection_.write = !task_->repeatable;

    CurlOptions options(h);
    options.Set(CURLOPT_NOSIGNAL, 1L).Set(CURLOPT_PRIVATE, static_cast<void*>(this));
    // Whatever names the URL (the application, the INI file, a discovery
    // answer, a redirect), only http and https are spoken.
    options.Set(CURLOPT_PROTOCOLS_STR, "http,https");
    const long timeout = fileTransfer ? 0L : static_cast<long>(task_->bodyAsSent.size() / 1000 + 30);
    options.Set(CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds).Set(CURLOPT_TIMEOUT, timeout);
    if (!authorities_.empty()) {
        options.Set(CURLOPT_CAINFO, authorities_.c_str());
        // A TLS library without folders of certificates refuses the option:
        // there is then no folder to turn off.
        curl_easy_setopt(h, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    options.Set(CURLOPT_URL, task_->url.c_str()).Then(server_->Install());
    if (systemProxy_) options.Set(CURLOPT_PROXY, systemProxy_->c_str());
    if (download) {
        options.Set(CURLOPT_WRITEFUNCTION, &WriteToFile).Set(CURLOPT_WRITEDATA, file_.get());
    } else {
        options.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(task_->bodyAsSent.size()))
            .Set(CURLOPT_POSTFIELDS, task_->bodyAsSent.c_str())
            .Set(CURLOPT_WRITEFUNCTION, &Transfer::AppendToBuffer)
            .Set(CURLOPT_WRITEDATA, static_cast<void*>(this))
            .Set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kAnswerLimitBytes))
            // An answer a server encoded unasked is decoded (the request
            // names no encoding: the header lists drop the library's line),
            // and the bound holds for what it decodes to. A download keeps
            // the bytes the server sent.
            .Set(CURLOPT_ACCEPT_ENCODING, "");
    }
    options.Set(CURLOPT_POST, download ? 0L : 1L);
    if (download) options.Set(CURLOPT_HTTPGET, 1L);
    if (form_) options.Set(CURLOPT_MIMEPOST, form_.get());
    options.Then(InstallTrace(h));
    options.Set(CURLOPT_HEADER, 0L).Then(redirects_->Install());
    options.Set(CURLOPT_USERAGENT, "Orbis").Set(CURLOPT_HTTPHEADER, headers_);
    options.Then(InstallConnectionCheck(h, &connection_));
    if (restarts_ > kRestartsOnKeptConnections) options.Set(CURLOPT_FRESH_CONNECT, 1L);
    // A reused handle whose last transfer failed may still hold its receive
    // buffer, and the HTTP library then refuses a new size: that buffer
    // serves as it is.
    if (fileTransfer) curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kFileTransferBufferSize);
    if (form_) {
        options.Set(CURLOPT_UPLOAD_BUFFERSIZE, kFileTransferBufferSize);
        // Proxies and servers that never answer "100 Continue" would hold
        // every upload for the library's full second.
        options.Set(CURLOPT_EXPECT_100_TIMEOUT_MS, kContinueWaitMillis);
    }
    if (!options.Ok()) {
        code_ = options.Code();
        return false;
    }
    if (fileTransfer) {
        const CURLcode installed = InstallProgress(h, &progress_, task_->host, task_->stopMark, this);
        if (installed != CURLE_OK) {
            // No progress function, no transfer: the task fails at once
            // with the library's code and leaves the stop request alone.
            code_ = installed;
            final_ = true;
            return false;
        }
        // The stall period runs from the start, as if the library had
        // called the progress function at once.
        progress_.started = true;
        progress_.lastChangeTime = platform::MonotonicMillis();
    }
    CookieStore::Instance().NoteRequest(cookieHost_);
    return true;
}

void Transfer::End(CURLcode code) {
    CURL* h = handle_;
    handle_ = nullptr;
    code_ = code;
    setCookies_ = redirects_ && redirects_->CookieSet();
    if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status_) != CURLE_OK) status_ = 0;
    long tunnelStatus = 0;
    if (curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &tunnelStatus) != CURLE_OK) tunnelStatus = 0;
    sentThisAttempt_ = connection_.requestSent;
    // The same credentials would be refused again.
    proxyRefused_ = tunnelStatus == kProxyRefusedStatus || (code_ == CURLE_OK && status_ == kProxyRefusedStatus);
    if (proxyRefused_) final_ = true;
    // The write's resend was refused: it ends as the dead connection that
    // caused it (nothing came back).
    if (connection_.refusedResend && code_ == CURLE_ABORTED_BY_CALLBACK) code_ = CURLE_GOT_NOTHING;
    form_.reset();
    if (file_ && std::fclose(file_.release()) != 0 && code_ == CURLE_OK) code_ = CURLE_WRITE_ERROR;

    if (connection_.refusedDirty && code_ == CURLE_ABORTED_BY_CALLBACK) {
        // Nothing was sent on the connection that was refused: the attempt
        // is made again, and is not counted.
        ++restarts_;
        return;
    }
    ++attemptsMade_;
    if (answerTooLarge_ && (code_ == CURLE_WRITE_ERROR || code_ == CURLE_FILESIZE_EXCEEDED))
        code_ = CURLE_FILESIZE_EXCEEDED;
    if ((redirects_ && redirects_->Refused()) || code_ == CURLE_TOO_MANY_REDIRECTS) {
        // Sending it again would only meet the same redirect.
        code_ = CURLE_TOO_MANY_REDIRECTS;
        final_ = true;
    }
    if (server_ && server_->Refused()) {
        // The same server would be refused again.
        code_ = kServerRefusedCode;
        final_ = true;
    }
    // A malformed URL, or an answer over the bound, would only come again.
    if (code_ == CURLE_URL_MALFORMAT || code_ == CURLE_FILESIZE_EXCEEDED) final_ = true;
    if (task_->fileTransfer && task_->host->Stop().Acknowledge(task_->stopMark)) final_ = true;
}

void Transfer::EndUnstarted(CURLcode code) {
    handle_ = nullptr;
    if (code != CURLE_OK) code_ = code;
    form_.reset();
    file_.reset();
    // A setup that failed counts as an attempt that ended with its code.
    if (early_ == Early::None) ++attemptsMade_;
}

void Transfer::EndWithoutHandle() { early_ = Early::NoHandle; }

bool Transfer::MustStop(std::int64_t nowMillis) const {
    if (!task_->fileTransfer) return false;
    return task_->host->Stop().Applies(task_->stopMark) || Stalled(progress_, nowMillis);
}

Transfer::Next Transfer::Decide(int* pauseMillis) {
    *pauseMillis = 0;
    if (early_ != Early::None) return Next::Deliver;
    if (connection_.refusedDirty && code_ == CURLE_ABORTED_BY_CALLBACK) {
        connection_.refusedDirty = false;
        return Next::Again;
    }
    if (final_ || (code_ == CURLE_OK && status_ == 200) || attemptsMade_ >= attemptsAllowed_) return Next::Deliver;
    // A write whose request may have reached the server is never sent
    // again, whatever came back.
    if (!task_->repeatable && sentThisAttempt_) return Next::Deliver;
    // The second attempt waits after an error of the HTTP library, and
    // follows at once after an answer with another status.
    if (code_ == CURLE_OK) return Next::Again;
    *pauseMillis = CurrentWaits().retryPauseMillis;
    return Next::AgainAfterPause;
}

void Transfer::Report(double totalReceive, double received, double bytesPerSecond) {
    std::unique_lock<SpinLock> lock(mailbox_);
    progressValues_[0] = totalReceive;
    progressValues_[1] = received;
    progressValues_[2] = bytesPerSecond;
    progressWaiting_ = true;
    PostUnlessPosted(lock);
}

void Transfer::Deliver() {
    std::unique_lock<SpinLock> lock(mailbox_);
    concluded_ = true;
    PostUnlessPosted(lock);
}

// Queued once at a time: a delivery thread already running the transfer
// takes what the mailbox holds before it lets go of it.
void Transfer::PostUnlessPosted(std::unique_lock<SpinLock>& lock) {
    if (posted_) return;
    posted_ = true;
    lock.unlock();
    outbox_->Add(this);
}

void Transfer::Run() {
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
            Conclude();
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

void Transfer::Conclude() {
    switch (early_) {
        case Early::NoHandle:
            std::fputs("curl init failed\n", stderr);
            EndEarly(kErrorNoHandle, NoHandleMessage());
            return;
        case Early::NoFile: EndEarly(kErrorDownloadFile, DownloadFileMessage()); return;
        case Early::None: break;
    }
    if (proxyRefused_) detail_ = "proxy refused the credentials (HTTP 407)";
    if (code_ == CURLE_OK && status_ == 200) return Succeed();
    if (code_ != CURLE_OK) return Fail(code_);
    // The platform's own refusals (a JSON object, whatever the status) are
    // answers; a gateway's or proxy's page, or nothing, is a failure. An
    // error page is never the file.
    if (task_->method == HttpMethod::Post && IsPlatformAnswer(response_.View())) return Succeed();
    if (detail_.empty()) detail_ = "HTTP " + std::to_string(status_) + ", no platform answer";
    TraceNote(detail_);
    Fail(CURLE_HTTP_RETURNED_ERROR);
}

// Counted as reported once the host took it: a success that could not be
// handed over (out of memory) becomes a failure the application hears.
void Transfer::Succeed() {
    if (task_->method == HttpMethod::Get)
        task_->host->OnDownloadSucceeded(response_.CStr(), task_->eventNumber, task_->callbackId);
    else
        task_->host->OnRequestSucceeded(response_.CStr(), task_->eventNumber, task_->callbackId);
    reported_ = true;
}

void Transfer::Fail(int code) {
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

void Transfer::EndEarly(int code, const std::u16string& message) {
    reported_ = true;
    failed_ = true;
    task_->host->OnRequestFailed(code, message, task_->eventNumber, task_->callbackId);
}

// Called with the log's lock held.
void Transfer::WriteClosingLines() {
    CLog& log = CLog::Instance();
    log.Write(1, task_->url);
    log.Write(1, MaskBody(task_->body));
}

// Every task ends by closing the log; a failed one first records its URL
// and masked body while the log is open.
void Transfer::FinishLog() {
    if (closed_) return;
    CLog& log = CLog::Instance();
    auto lock = log.Lock();
    if (failed_ && log.IsOpen()) WriteClosingLines();
    log.Close();
}

}  // namespace sga
