// Exported functions of the seal-management server: organisation accounts,
// encryption certificates, decryption and print control.
#include "api/export_guard.h"
#include "api/net_mgr.h"
#include "sga.h"

using sga::Guarded;
using sga::GuardedRequest;
using sga::Manager;

extern "C" {

SGA_API int SGA_CALL SGA_GetReserversInfo(const SGA_WCHAR* organCode, int curpage) {
    return GuardedRequest(sga::kEventGetReserversInfo, [&] { return Manager().GetReserversInfo(organCode, curpage); });
}

SGA_API int SGA_CALL SGA_GetEncryptCert(const SGA_WCHAR* code, int type) {
    return GuardedRequest(sga::kEventGetEncryptCert, [&] { return Manager().GetEncryptCert(code, type); });
}

SGA_API int SGA_CALL SGA_GetEncryptCert_Init(int* handle) {
    return Guarded(0, [&] { return Manager().GetEncryptCertInit(handle); });
}

// Only running out of memory can throw here; the entry was then not added.
SGA_API int SGA_CALL SGA_GetEncryptCert_Update(int handle, const SGA_WCHAR* code, int type) {
    return Guarded(SGA_NO_SUCH_KIND, [&] { return Manager().GetEncryptCertUpdate(handle, code, type); });
}

SGA_API int SGA_CALL SGA_GetEncryptCert_Finish(int handle) {
    return GuardedRequest(sga::kEventGetEncryptCertFinish, [&] { return Manager().GetEncryptCertFinish(handle); });
}

SGA_API int SGA_CALL SGA_GetDefaultEncryptCert(const SGA_WCHAR* sn) {
    return GuardedRequest(sga::kEventGetDefaultEncryptCert, [&] { return Manager().GetDefaultEncryptCert(sn); });
}

SGA_API int SGA_CALL SGA_PriKeyDecrypt(const SGA_WCHAR* orgCode, int orgCodeType, const SGA_WCHAR* data) {
    return GuardedRequest(sga::kEventPriKeyDecrypt, [&] { return Manager().PriKeyDecrypt(orgCode, orgCodeType, data); });
}

SGA_API int SGA_CALL SGA_UploadPrintCtrlInfo(const SGA_WCHAR* fileHash, const SGA_WCHAR* fileName,
                                             const SGA_WCHAR* printInfo) {
    return GuardedRequest(sga::kEventUploadPrintCtrlInfo, [&] { return Manager().UploadPrintCtrlInfo(fileHash, fileName, printInfo); });
}

SGA_API int SGA_CALL SGA_GetPrintCount(const SGA_WCHAR* printId) {
    return GuardedRequest(sga::kEventGetPrintCount, [&] { return Manager().GetPrintCount(printId); });
}

SGA_API int SGA_CALL SGA_UpdatePrintInfo(const SGA_WCHAR* printId, int printCount) {
    return GuardedRequest(sga::kEventUpdatePrintInfo, [&] { return Manager().UpdatePrintInfo(printId, printCount); });
}

SGA_API int SGA_CALL SGA_UploadPrintCtrlLog(const SGA_WCHAR* logBody) {
    return GuardedRequest(sga::kEventUploadPrintCtrlLog, [&] { return Manager().UploadPrintCtrlLog(logBody); });
}

}  // extern "C"
