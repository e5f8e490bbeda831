/*
 * Turns a post or a download into a RequestTask and submits it to the event loop. HttpPost and
 * HttpGet both build the task with NewTask, add the fields particular to their method and finish
 * in StartTask, which reports a failure itself when the loop does not take the task. A stop
 * request goes to the loop separately, through NotifyStopRequested.
 */
#include "transport/http_transport.h"

#include <memory>
#include <string>
#include <utility>

#include "support/text.h"
#include "transport/events.h"
#include "transport/failure_messages.h"
#include "transport/http_curl_host.h"
#include "transport/request_task.h"
#include "transport/loop/event_loop.h"

namespace sga {

namespace {

std::shared_ptr<RequestTask> NewTask(CHttpCurlHost* host, int eventNumber, HttpMethod method, const std::string& url,
                                     const std::string& body) {
    auto task = std::make_shared<RequestTask>();
    task->eventNumber = eventNumber;
    task->host = host;
    task->url = url;
    task->body = body;
    task->callbackId = host->CurrentCallbackId();
    task->method = method;
    // The download is a file transfer under any event number.
    task->fileTransfer = method == HttpMethod::Get || IsFileTransfer(eventNumber);
    task->repeatable = method == HttpMethod::Get || IsRead(eventNumber);
    // The stop state is sampled at creation, so the transfer has a mark to compare later stop
    // requests against.
    if (task->fileTransfer) task->stopMark = host->Stop().Sample();
    return task;
}

int StartTask(std::shared_ptr<RequestTask> task) {
    // Host, event number and callback id are copied out first, because the task is moved into
    // Submit and cannot be read for the failure report.
    CHttpCurlHost* host = task->host;
    const int eventNumber = task->eventNumber;
    const int callbackId = task->callbackId;
    EventLoop* loop = EventLoop::Instance();
    const bool started = loop != nullptr && loop->Submit(std::move(task));
    // This report runs on the caller's thread, before HttpPost or HttpGet returns; the return
    // value is 0 either way.
    if (!started) host->OnRequestFailed(kErrorNoThread, NoThreadMessage(), eventNumber, callbackId);
    return 0;
}

}  // namespace

void NotifyStopRequested() {
    if (EventLoop* loop = EventLoop::Running()) loop->NotifyStop();
}

int HttpPost(CHttpCurlHost* host, int eventNumber, const std::string& url, const std::string& body, int contentKind,
             const char16_t* uploadPath, const char* uploadFieldName) {
    auto task = NewTask(host, eventNumber, HttpMethod::Post, url, body);
    task->contentKind = contentKind;
    task->bodyAsSent = Utf8FromAnsi(body);
    // A null or empty path leaves the task without an upload; a null or empty field name becomes
    // "file".
    if (uploadPath != nullptr && uploadPath[0] != 0) {
        task->uploadPath = std::u16string(uploadPath);
        task->uploadFieldName = uploadFieldName != nullptr && uploadFieldName[0] != '\0' ? uploadFieldName : "file";
    }
    return StartTask(std::move(task));
}

int HttpGet(CHttpCurlHost* host, int eventNumber, const std::string& url, const std::string& body,
            const std::u16string& localPath) {
    auto task = NewTask(host, eventNumber, HttpMethod::Get, url, body);
    task->contentKind = 0;
    // Passed on byte for byte, without the UTF-8 conversion a post's body gets.
    task->bodyAsSent = body;
    task->downloadPath = localPath;
    return StartTask(std::move(task));
}

}  // namespace sga
