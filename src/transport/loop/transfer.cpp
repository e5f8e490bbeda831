#include "transport/loop/transfer.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/platform.h"
#include "support/json_writer.h"
#include "transport/curl/cookie_store.h"
#include "transport/curl/curl_options.h"
#include "transport/curl/curl_trace.h"
#include "transport/curl/proxy_setting.h"
#include "transport/http_curl_host.h"
#include "transport/loop/transport_waits.h"
#include "transport/multipart_form.h"

namespace sga {

namespace {

constexpr long kFileTransferBufferSize = 256 * 1024;
// Attempts made again at once because the connection they were given was
// not clean; beyond this the next one asks for a new connection.
constexpr int kRestartsOnKeptConnections = 3;
// Proxies and servers that never answer "100 Continue" would hold every
// upload for the HTTP library's full second.
constexpr long kContinueWaitMillis = 200;
constexpr long kProxyRefusedStatus = 407;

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

const char* StateName(Transfer::State state) {
    switch (state) {
        case Transfer::State::Waiting: return "waiting";
        case Transfer::State::Running: return "running";
        case Transfer::State::Paused: return "paused";
        case Transfer::State::Concluded: return "concluded";
    }
    return "?";
}

}  // namespace

Transfer::Transfer(std::shared_ptr<RequestTask> task, DeliveryBatch* outbox, std::uint64_t id, bool traced)
    : task_(std::move(task)),
      outbox_(outbox),
      id_(id),
      traced_(traced),
      attemptsAllowed_(task_->uploadPath ? 1 : 2),
      outcome_(new Outcome(task_)) {
    schemeSpoken_ = SpokenScheme(task_->url);
    headers_ = SharedRequestHeaders(task_->contentKind);
    cookieHost_ = CookieHostOf(task_->url);
    std::string proxy;
    if (SystemProxyFor(task_->url, &proxy)) systemProxy_ = std::move(proxy);
}

// A transfer is deleted concluded (its outcome then the pool's), or when it
// could not be handed over at all.
Transfer::~Transfer() {
    if (state_ != State::Concluded) delete outcome_;
}

void Transfer::SetState(State next) {
    if (traced_) TraceNote("transfer " + std::to_string(id_) + ": " + StateName(state_) + " -> " + StateName(next));
    state_ = next;
}

size_t Transfer::AppendToAnswer(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    switch (transfer->outcome_->Answer().Append(data, length)) {
        case AnswerBuffer::Added::Yes: return length;
        case AnswerBuffer::Added::OverLimit: transfer->answerTooLarge_ = true; return 0;  // stops reading at once
        case AnswerBuffer::Added::NoMemory: return 0;  // the transfer fails with a write error
    }
    return 0;
}

bool Transfer::Begin(CURL* h, ConnectionTable* connections) {
    SetState(State::Running);
    // The download is the one GET; under a custom event number it is still
    // a download and a file transfer.
    const bool download = task_->method == HttpMethod::Get;
    handle_ = h;
    result_.code = CURLE_OK;
    result_.status = 0;
    final_ = false;
    answerTooLarge_ = false;
    sentThisAttempt_ = false;
    setCookies_ = false;
    AnswerBuffer& answer = outcome_->Answer();
    answer.Clear();
    // Any other scheme fails before anything is opened, read or connected
    // (the template's protocol list holds for redirects).
    if (!schemeSpoken_) {
        result_.code = CURLE_UNSUPPORTED_PROTOCOL;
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
            result_.early = Outcome::Early::NoFile;
            return false;
        }
        answer.Assign(name);
    }
    // The upload path stays with the task: an attempt made again because of
    // an unclean connection builds its form anew.
    if (task_->uploadPath) {
        bool unreadable = false;
        form_.reset(BuildForm(h, *task_, &unreadable));
        if (unreadable) {
            // Nothing is sent: a form without its file, or with a folder
            // read as an empty file, would reach the server as an upload.
            result_.code = CURLE_READ_ERROR;
            final_ = true;
            return false;
        }
    }
    const bool fileTransfer = task_->fileTransfer;
    redirects_.emplace(h, !download);
    server_.emplace(h);
    connection_.Reset(h);
    connection_.table = connections;
    connection_.server = ServerCheck::Active() ? &*server_ : nullptr;
    connection_.heads = &*redirects_;
    connection_.write = !task_->repeatable;
    connection_.traced = traced_;

    // Only what is this attempt's own: the template carries the rest.
    CurlOptions options(h);
    options.Set(CURLOPT_PRIVATE, static_cast<void*>(this))
        .Set(CURLOPT_URL, task_->url.c_str())
        .Set(CURLOPT_HTTPHEADER, headers_)
        .Set(CURLOPT_PREREQDATA, static_cast<void*>(&connection_))
        .Then(redirects_->Install());
    if (!fileTransfer) options.Set(CURLOPT_TIMEOUT, static_cast<long>(task_->bodyAsSent.size() / 1000 + 30));
    if (systemProxy_) options.Set(CURLOPT_PROXY, systemProxy_->c_str());
    if (download) {
        options.Set(CURLOPT_WRITEFUNCTION, &WriteToFile).Set(CURLOPT_WRITEDATA, file_.get());
    } else {
        options.Set(CURLOPT_WRITEFUNCTION, &Transfer::AppendToAnswer)
            .Set(CURLOPT_WRITEDATA, static_cast<void*>(this))
            .Set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kAnswerLimitBytes))
            // An answer a server encoded unasked is decoded (the request
            // names no encoding: the header lists drop the library's line),
            // and the bound holds for what it decodes to. A download keeps
            // the bytes the server sent.
            .Set(CURLOPT_ACCEPT_ENCODING, "");
        if (form_) {
            options.Set(CURLOPT_MIMEPOST, form_.get())
                .Set(CURLOPT_UPLOAD_BUFFERSIZE, kFileTransferBufferSize)
                .Set(CURLOPT_EXPECT_100_TIMEOUT_MS, kContinueWaitMillis);
        } else {
            options.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(task_->bodyAsSent.size()))
                .Set(CURLOPT_POSTFIELDS, task_->bodyAsSent.c_str());
        }
    }
    if (restarts_ > kRestartsOnKeptConnections) options.Set(CURLOPT_FRESH_CONNECT, 1L);
    if (fileTransfer) options.Set(CURLOPT_BUFFERSIZE, kFileTransferBufferSize);
    if (!options.Ok()) {
        result_.code = options.Code();
        return false;
    }
    if (fileTransfer) {
        const CURLcode installed = InstallProgress(h, &progress_, task_->host, task_->stopMark, this);
        if (installed != CURLE_OK) {
            // No progress function, no transfer: the task fails at once
            // with the library's code and leaves the stop request alone.
            result_.code = installed;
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
    CURLcode& result = result_.code;
    result = code;
    setCookies_ = redirects_ && redirects_->CookieSet();
    if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result_.status) != CURLE_OK) result_.status = 0;
    long tunnelStatus = 0;
    if (curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &tunnelStatus) != CURLE_OK) tunnelStatus = 0;
    sentThisAttempt_ = connection_.requestSent;
    connection_.Detach();
    // The same credentials would be refused again.
    result_.proxyRefused =
        tunnelStatus == kProxyRefusedStatus || (result == CURLE_OK && result_.status == kProxyRefusedStatus);
    if (result_.proxyRefused) final_ = true;
    // The write's resend was refused: it ends as the dead connection that
    // caused it (nothing came back).
    if (connection_.refusedResend && result == CURLE_ABORTED_BY_CALLBACK) result = CURLE_GOT_NOTHING;
    form_.reset();
    if (file_ && std::fclose(file_.release()) != 0 && result == CURLE_OK) result = CURLE_WRITE_ERROR;

    if (connection_.refusedDirty && result == CURLE_ABORTED_BY_CALLBACK) {
        // Nothing was sent on the connection that was refused: the attempt
        // is made again, and is not counted.
        ++restarts_;
        return;
    }
    ++attemptsMade_;
    if (answerTooLarge_ && (result == CURLE_WRITE_ERROR || result == CURLE_FILESIZE_EXCEEDED))
        result = CURLE_FILESIZE_EXCEEDED;
    if ((redirects_ && redirects_->Refused()) || result == CURLE_TOO_MANY_REDIRECTS) {
        // Sending it again would only meet the same redirect.
        result = CURLE_TOO_MANY_REDIRECTS;
        final_ = true;
    }
    if (server_ && server_->Refused()) {
        // The same server would be refused again.
        result = kServerRefusedCode;
        final_ = true;
    }
    // A malformed URL, or an answer over the bound, would only come again.
    if (result == CURLE_URL_MALFORMAT || result == CURLE_FILESIZE_EXCEEDED) final_ = true;
    if (task_->fileTransfer && task_->host->Stop().Acknowledge(task_->stopMark)) final_ = true;
}

void Transfer::EndUnstarted(CURLcode code) {
    handle_ = nullptr;
    connection_.Detach();
    if (code != CURLE_OK) result_.code = code;
    form_.reset();
    file_.reset();
    // A setup that failed counts as an attempt that ended with its code.
    if (result_.early == Outcome::Early::None) ++attemptsMade_;
}

void Transfer::EndWithoutHandle() { result_.early = Outcome::Early::NoHandle; }

bool Transfer::MustStop(std::int64_t nowMillis) const {
    if (!task_->fileTransfer) return false;
    return task_->host->Stop().Applies(task_->stopMark) || Stalled(progress_, nowMillis);
}

Transfer::Next Transfer::Decide(int* pauseMillis) {
    *pauseMillis = 0;
    const Next next = [&] {
        if (result_.early != Outcome::Early::None) return Next::Deliver;
        if (connection_.refusedDirty && result_.code == CURLE_ABORTED_BY_CALLBACK) {
            connection_.refusedDirty = false;
            return Next::Again;
        }
        if (final_ || (result_.code == CURLE_OK && result_.status == 200) || attemptsMade_ >= attemptsAllowed_)
            return Next::Deliver;
        // A write whose request may have reached the server is never sent
        // again, whatever came back.
        if (!task_->repeatable && sentThisAttempt_) return Next::Deliver;
        // The second attempt waits after an error of the HTTP library, and
        // follows at once after an answer with another status.
        if (result_.code == CURLE_OK) return Next::Again;
        *pauseMillis = CurrentWaits().retryPauseMillis;
        return Next::AgainAfterPause;
    }();
    if (next == Next::Again) SetState(State::Waiting);
    if (next == Next::AgainAfterPause) SetState(State::Paused);
    return next;
}

void Transfer::Report(double totalReceive, double received, double bytesPerSecond) {
    outcome_->Report(totalReceive, received, bytesPerSecond, outbox_);
}

void Transfer::Conclude() {
    SetState(State::Concluded);
    result_.traced = traced_;
    outcome_->Conclude(result_, outbox_);
}

}  // namespace sga
