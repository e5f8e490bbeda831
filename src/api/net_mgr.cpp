#include "api/net_mgr.h"

#include <exception>

#include "platform/platform.h"
#include "support/json_writer.h"
#include "support/log.h"
#include "support/text.h"
#include "transport/events.h"
#include "transport/http_transport.h"

namespace sga {

namespace {

// When the text holds a "{" and a "}" after it, the part from the first "{"
// to the last "}"; otherwise the text unchanged.
std::u16string TrimToObject(const std::u16string& text) {
    const auto open = text.find(u'{');
    if (open == std::u16string::npos) return text;
    const auto close = text.rfind(u'}');
    if (close == std::u16string::npos || close < open) return text;
    return text.substr(open, close - open + 1);
}

// An answer step that cannot finish (out of memory) leaves the state as far
// as it got; the answer still reaches the application.
template <class Step>
void RunAnswerStep(Step step) {
    try {
        step();
    } catch (const std::exception&) {
    }
}

}  // namespace

CNetMgr::CNetMgr() {
    // The library's threads outlive the calls that start them: the library stays loaded.
    platform::PinModuleInMemory();
    settings_.Load();
}

CNetMgr::~CNetMgr() = default;

CNetMgr& Manager() {
    static CNetMgr* const manager = new CNetMgr();
    return *manager;
}

void CNetMgr::OnRequestFailed(int errorCode, const std::u16string& message, int eventNumber, int callbackId) {
    Deliver(eventNumber, errorCode, message, callbackId);
}

void CNetMgr::OnRequestSucceeded(const char* body, int eventNumber, int callbackId) {
    if (body == nullptr) return;
    std::u16string text = Utf8ToWide(body).value_or(std::u16string());
    switch (AnswerStepOf(eventNumber)) {
        case AnswerStep::Discovery: RunAnswerStep([&] { HandleDiscoveryAnswer(body); }); break;
        case AnswerStep::Login: RunAnswerStep([&] { HandleLoginAnswer(body); }); break;
        case AnswerStep::DownloadResult: {
            Json::Value result(Json::objectValue);
            result["errCode"] = 0;
            result["msg"] = body;
            text = WideFromAnsi(WriteCompactJson(result));
            break;
        }
        case AnswerStep::None: break;
    }
    Deliver(eventNumber, 0, TrimToObject(text), callbackId);
}

// A download's answer is its local file name, ANSI text: event 17 delivers
// the download result object, a custom event number the plain name, which
// is neither read as UTF-8 nor trimmed (a name may hold braces).
void CNetMgr::OnDownloadSucceeded(const char* fileName, int eventNumber, int callbackId) {
    if (fileName == nullptr) return;
    if (AnswerStepOf(eventNumber) == AnswerStep::DownloadResult) {
        OnRequestSucceeded(fileName, eventNumber, callbackId);
        return;
    }
    Deliver(eventNumber, 0, WideFromAnsi(fileName), callbackId);
}

void CNetMgr::Deliver(int eventNumber, int errorCode, const std::u16string& text, int callbackId) {
    if (!callbacks_.Call(callbackId, eventNumber, errorCode, ApplicationText(text))) return;
    if (errorCode == 0) return;
    CLog& log = CLog::Instance();
    auto lock = log.Lock();
    log.OpenHourlyFile();
    log.Write(1, AnsiCopyOrEmpty(text.c_str()));
}

int CNetMgr::SetCallback(ResultCallback callback, int* callbackId, int unregister, int /*window*/) {
    if (callbackId == nullptr) return 0;
    if (unregister != 0) {
        callbacks_.Unregister(*callbackId);
        return 0;
    }
    SetCurrentCallbackId(*callbackId);
    if (callback != nullptr) {
        const int id = callbacks_.Register(callback);
        SetCurrentCallbackId(id);
        *callbackId = id;
    }
    return 0;
}

int CNetMgr::SetCallbackEventId(int eventNumber) {
    customEventNumber_.store(IsCustomEvent(eventNumber) ? eventNumber : 0);
    return 0;
}

int CNetMgr::TakeEventNumber(int ownEvent) {
    int custom = customEventNumber_.load();
    while (IsCustomEvent(custom)) {
        if (customEventNumber_.compare_exchange_weak(custom, 0)) return custom;
    }
    return ownEvent;
}

void CNetMgr::SetDownloadCallback(DownloadProgressCallback callback) {
    if (callback != nullptr) SetProgressCallback(callback);
}

int CNetMgr::StopDown(int stop) {
    Stop().Request(static_cast<unsigned char>(stop & 0xFF));
    NotifyStopRequested();
    return stop;
}

int CNetMgr::SetInitUrl(const SGA_WCHAR* value, int type) { return settings_.SetInitUrl(AnsiFrom(value), type); }

}  // namespace sga
