// Exported functions of file transfers: uploads of documents and files, the
// conversion requests and the download.
#include "api/export_guard.h"
#include "api/net_mgr.h"
#include "sga.h"

using sga::GuardedRequest;
using sga::Manager;

extern "C" {

SGA_API int SGA_CALL SGA_SendFile(const SGA_WCHAR* docName, const SGA_WCHAR* filePath, int docType, int isRealSign,
                                  const SGA_WCHAR* docComment) {
    return GuardedRequest(sga::kEventSendFile, [&] { return Manager().SendFile(docName, filePath, docType, isRealSign, docComment); });
}

// reserved is part of the interface but carries nothing.
SGA_API int SGA_CALL SGA_Conv2PDF(int /*reserved*/, const SGA_WCHAR* filePath, const SGA_WCHAR* docType) {
    return GuardedRequest(sga::kEventConv2Pdf, [&] { return Manager().Conv2PDF(filePath, docType); });
}

SGA_API int SGA_CALL SGA_UpLoadFile(const SGA_WCHAR* url, const SGA_WCHAR* filePath, const SGA_WCHAR* fieldName,
                                    const SGA_WCHAR* extraParam) {
    return GuardedRequest(sga::kEventUpLoadFile, [&] { return Manager().UpLoadFile(url, filePath, fieldName, extraParam); });
}

SGA_API int SGA_CALL SGA_UploadPSConvDepFiles(const SGA_WCHAR* jsonText, const SGA_WCHAR* baseDir) {
    return GuardedRequest(sga::kEventUploadPsConvDepFiles, [&] { return Manager().UploadPSConvDepFiles(jsonText, baseDir); });
}

SGA_API int SGA_CALL SGA_DownLoadFile(const SGA_WCHAR* url, const SGA_WCHAR* localFile) {
    return GuardedRequest(sga::kEventDownLoadFile, [&] { return Manager().DownLoadFile(url, localFile); });
}

}  // extern "C"
