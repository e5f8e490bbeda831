// Exported functions of callbacks, small settings and initialisation.
#include "api/export_guard.h"
#include "api/net_mgr.h"
#include "sga.h"

using sga::Guarded;
using sga::GuardedRequest;
using sga::Manager;

extern "C" {

SGA_API int SGA_CALL SGA_SetCallback(ResultCallback callback, int* callbackId, int unregister, int window) {
    return Guarded(0, [&] { return Manager().SetCallback(callback, callbackId, unregister, window); });
}

SGA_API int SGA_CALL SGA_IsLogin(void) {
    return Guarded(0, [] { return Manager().IsLogin(); });
}

SGA_API int SGA_CALL SGA_SetCallbackEventID(int eventNumber) {
    return Guarded(0, [&] { return Manager().SetCallbackEventId(eventNumber); });
}

SGA_API void SGA_CALL SGA_setDownCallBack(DownloadProgressCallback callback) {
    if (callback == nullptr) return;
    sga::GuardedVoid([&] { Manager().SetDownloadCallback(callback); });
}

SGA_API int SGA_CALL SGA_StopDown(int stop) {
    return Guarded(stop, [&] { return Manager().StopDown(stop); });
}

SGA_API int SGA_CALL SGA_SetInitUrl(const SGA_WCHAR* value, int type) {
    return Guarded(0, [&] { return Manager().SetInitUrl(value, type); });
}

SGA_API int SGA_CALL SGA_Init(const SGA_WCHAR* projectId, const SGA_WCHAR* projectSecret) {
    return GuardedRequest(sga::kEventInit, [&] { return Manager().Init(projectId, projectSecret); });
}

}  // extern "C"
