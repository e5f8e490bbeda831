// Exported functions of signing and of document distribution and lookup.
#include "api/export_guard.h"
#include "api/net_mgr.h"
#include "sga.h"

using sga::GuardedRequest;
using sga::Manager;

extern "C" {

SGA_API int SGA_CALL SGA_SignDocForSeal(int docId, int sealId, int signType, const SGA_WCHAR* email,
                                        const SGA_WCHAR* signPwd, int posType, const SGA_WCHAR* posPage, double posX,
                                        double posY, const SGA_WCHAR* key) {
    return GuardedRequest(sga::kEventSignDocForSeal, [&] {
        return Manager().SignDocForSeal(docId, sealId, signType, email, signPwd, posType, posPage, posX, posY, key);
    });
}

SGA_API int SGA_CALL SGA_SignHash(const SGA_WCHAR* hash, const SGA_WCHAR* signPwd) {
    return GuardedRequest(sga::kEventSignHash, [&] { return Manager().SignHash(hash, signPwd); });
}

SGA_API int SGA_CALL SGA_ReportSignResult(const SGA_WCHAR* timestamp, const SGA_WCHAR* docName,
                                          const SGA_WCHAR* docHash, const SGA_WCHAR* docContent,
                                          const SGA_WCHAR* signInfo, const SGA_WCHAR* certId,
                                          const SGA_WCHAR* sealId) {
    return GuardedRequest(sga::kEventReportSignResult, [&] {
        return Manager().ReportSignResult(timestamp, docName, docHash, docContent, signInfo, certId, sealId);
    });
}

SGA_API int SGA_CALL SGA_SendSignOkEmail(int docId) {
    return GuardedRequest(sga::kEventSendSignOkEmail, [&] { return Manager().SendSignOkEmail(docId); });
}

SGA_API int SGA_CALL SGA_AddReceiver(int docId, const SGA_WCHAR* email, int type, int isSendMsg) {
    return GuardedRequest(sga::kEventAddReceiver, [&] { return Manager().AddReceiver(docId, email, type, isSendMsg); });
}

SGA_API int SGA_CALL SGA_GetDownLoadUrl(int docId, const SGA_WCHAR* email) {
    return GuardedRequest(sga::kEventGetDownLoadUrl, [&] { return Manager().GetDownLoadUrl(docId, email); });
}

SGA_API int SGA_CALL SGA_GetDocListByType(int type, int pageSize, int startIndex, const SGA_WCHAR* docName,
                                          int docId) {
    return GuardedRequest(sga::kEventGetDocListByType, [&] { return Manager().GetDocListByType(type, pageSize, startIndex, docName, docId); });
}

}  // extern "C"
