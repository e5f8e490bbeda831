// Exported functions of seal lookup, seal images and seal maintenance.
#include "api/export_guard.h"
#include "api/net_mgr.h"
#include "sga.h"

using sga::GuardedRequest;
using sga::Manager;

extern "C" {

SGA_API int SGA_CALL SGA_GetSealList(int useLoginCertificate, int sealId, const SGA_WCHAR* certSerial) {
    return GuardedRequest(sga::kEventGetSealList, [&] { return Manager().GetSealList(useLoginCertificate, sealId, certSerial); });
}

SGA_API int SGA_CALL SGA_GetSealUrl(const SGA_WCHAR* fileKey, int imgFlag) {
    return GuardedRequest(sga::kEventGetSealUrl, [&] { return Manager().GetSealUrl(fileKey, imgFlag); });
}

SGA_API int SGA_CALL SGA_CompressSeal(const SGA_WCHAR* orginSeal, const SGA_WCHAR* file, int color, int isUpload) {
    return GuardedRequest(sga::kEventCompressSeal, [&] { return Manager().CompressSeal(orginSeal, file, color, isUpload); });
}

SGA_API int SGA_CALL SGA_AddSeal(const SGA_WCHAR* url, const SGA_WCHAR* file, const SGA_WCHAR* name, int isDefault,
                                 int type, int width, int height) {
    return GuardedRequest(sga::kEventAddSeal, [&] { return Manager().AddSeal(url, file, name, isDefault, type, width, height); });
}

SGA_API int SGA_CALL SGA_MakeTempSeal(const SGA_WCHAR* url, const SGA_WCHAR* file, const SGA_WCHAR* name,
                                      int isDefault, int type, int width, int height) {
    return GuardedRequest(sga::kEventMakeTempSeal, [&] { return Manager().MakeTempSeal(url, file, name, isDefault, type, width, height); });
}

SGA_API int SGA_CALL SGA_ModifySeal(int sesealId) {
    return GuardedRequest(sga::kEventModifySeal, [&] { return Manager().ModifySeal(sesealId); });
}

SGA_API int SGA_CALL SGA_DeleteSeal(int sesealId) {
    return GuardedRequest(sga::kEventDeleteSeal, [&] { return Manager().DeleteSeal(sesealId); });
}

SGA_API int SGA_CALL SGA_TemplateSeal(const SGA_WCHAR* email, const SGA_WCHAR* templateName, int isSave) {
    return GuardedRequest(sga::kEventTemplateSeal, [&] { return Manager().TemplateSeal(email, templateName, isSave); });
}

}  // extern "C"
