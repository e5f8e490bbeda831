// Seal-management server: organisation accounts, encryption certificates
// (one, a list collected step by step, the default one) and decryption with
// an organisation's key. These requests carry the token but neither the
// equipment id nor its digest.
#include <mutex>

#include "api/net_mgr.h"
#include "support/text.h"
#include "operations/request_composer.h"

namespace sga {

namespace {

bool IsNullOrEmpty(const SGA_WCHAR* text) { return text == nullptr || text[0] == 0; }

// The one open handle the list ever hands out.
constexpr int kCertListHandle = 1;

}  // namespace

int CNetMgr::GetReserversInfo(const SGA_WCHAR* organCode, int curpage) {
    return RequestComposer(*this, kEventGetReserversInfo).RuleC().Token().Text("organCode", organCode).Int("curpage", curpage).Post();
}

int CNetMgr::GetEncryptCert(const SGA_WCHAR* code, int type) {
    return RequestComposer(*this, kEventGetEncryptCert).RuleC().Token().Text("code", code).Int("type", type).Post();
}

// A null handle pointer still opens (and empties) the list and returns 0:
// the handle is always 1, so the caller can go on with it, and Init has no
// failure result to report. Nothing is written through the null pointer.
int CNetMgr::GetEncryptCertInit(int* handle) {
    {
        std::lock_guard<std::mutex> lock(certListMutex_);
        certListHandle_ = kCertListHandle;
        certListEntries_.clear();
    }
    if (handle != nullptr) *handle = kCertListHandle;
    return 0;
}

int CNetMgr::GetEncryptCertUpdate(int handle, const SGA_WCHAR* code, int type) {
    // The code is checked before the handle.
    if (IsNullOrEmpty(code)) return SGA_MISSING_ARGUMENT;
    std::string ansiCode = AnsiCopyOrEmpty(code);
    std::lock_guard<std::mutex> lock(certListMutex_);
    if (certListHandle_ == 0 || handle != certListHandle_) return SGA_NO_SUCH_KIND;
    certListEntries_.emplace_back(std::move(ansiCode), type);
    return 0;
}

int CNetMgr::GetEncryptCertFinish(int handle) {
    Json::Value receivers(Json::arrayValue);
    {
        // Checking, closing and copying the entries happen under one lock, so
        // two threads cannot both send the same list.
        std::lock_guard<std::mutex> lock(certListMutex_);
        if (certListHandle_ == 0 || handle != certListHandle_ || certListEntries_.empty()) return SGA_NO_SUCH_KIND;
        for (const auto& entry : certListEntries_) {
            Json::Value receiver(Json::objectValue);
            receiver["code"] = entry.first;
            receiver["type"] = entry.second;
            receivers.append(receiver);
        }
        // The entries stay until the next Init; only the handle closes.
        certListHandle_ = 0;
    }
    return RequestComposer(*this, kEventGetEncryptCertFinish).RuleC().Token().Member("receiverList", receivers).Post();
}

int CNetMgr::GetDefaultEncryptCert(const SGA_WCHAR* sn) {
    RequestComposer request(*this, kEventGetDefaultEncryptCert);
    request.RuleC().Token();
    if (!IsNullOrEmpty(sn)) {
        request.Text("sn", sn);
    } else {
        // The login certificate's serial; empty text after a login without one.
        request.Text("sn", request.Session().certSerial.c_str());
    }
    return request.Post();
}

int CNetMgr::PriKeyDecrypt(const SGA_WCHAR* orgCode, int orgCodeType, const SGA_WCHAR* data) {
    if (IsNullOrEmpty(orgCode) || IsNullOrEmpty(data)) return SGA_MISSING_ARGUMENT;
    return RequestComposer(*this, kEventPriKeyDecrypt)
        .RuleC()
        .Token()
        .Text("orgCode", orgCode)
        .Int("orgCodeType", orgCodeType)
        .TextCopy("data", data)
        .Post();
}

}  // namespace sga
