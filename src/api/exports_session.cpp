// Exported functions of login and logout, third-party login, account
// information and verification codes.
#include "api/export_guard.h"
#include "api/net_mgr.h"
#include "sga.h"

using sga::GuardedRequest;
using sga::Manager;

extern "C" {

SGA_API int SGA_CALL SGA_Login(const SGA_WCHAR* userName, const SGA_WCHAR* password, int loginType) {
    return GuardedRequest(sga::kEventLogin, [&] { return Manager().Login(userName, password, loginType); });
}

SGA_API int SGA_CALL SGA_Logout(void) {
    return GuardedRequest(sga::kEventLogout, [] { return Manager().Logout(); });
}

SGA_API int SGA_CALL SGA_ThirdPartyLogin(const SGA_WCHAR* appKey) {
    return GuardedRequest(sga::kEventThirdPartyLogin, [&] { return Manager().ThirdPartyLogin(appKey); });
}

SGA_API int SGA_CALL SGA_GetTokenByCode(const SGA_WCHAR* code) {
    return GuardedRequest(sga::kEventGetTokenByCode, [&] { return Manager().GetTokenByCode(code); });
}

SGA_API int SGA_CALL SGA_GetSelfInfo(void) {
    return GuardedRequest(sga::kEventGetSelfInfo, [] { return Manager().GetSelfInfo(); });
}

SGA_API int SGA_CALL SGA_GetOtherUserInfo(const SGA_WCHAR* email) {
    return GuardedRequest(sga::kEventGetOtherUserInfo, [&] { return Manager().GetOtherUserInfo(email); });
}

SGA_API int SGA_CALL SGA_SearchByname(const SGA_WCHAR* name) {
    return GuardedRequest(sga::kEventSearchByname, [&] { return Manager().SearchByname(name); });
}

SGA_API int SGA_CALL SGA_Random(const SGA_WCHAR* mobile) {
    return GuardedRequest(sga::kEventRandom, [&] { return Manager().Random(mobile); });
}

SGA_API int SGA_CALL SGA_SendMobileRandom(const SGA_WCHAR* mobile, int noSend, int isRegist) {
    return GuardedRequest(sga::kEventSendMobileRandom, [&] { return Manager().SendMobileRandom(mobile, noSend, isRegist); });
}

SGA_API int SGA_CALL SGA_ValidateCode(const SGA_WCHAR* email, const SGA_WCHAR* mobile, const SGA_WCHAR* code) {
    return GuardedRequest(sga::kEventValidateCode, [&] { return Manager().ValidateCode(email, mobile, code); });
}

}  // extern "C"
