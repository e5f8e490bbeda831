// Exported functions of login and logout, third-party login, account
// information and verification codes.
#include "api/export_guard.h"
#include "api/net_mgr.h"
#include "sga.h"

using sga::GuardedRequest;
using sga::Manager;

extern "C" {

SGA_API int SGA_CALL SGA_Login(const SGA_WCHAR* userName, const SGA_WCHAR* password, int loginType) {
    return GuardedRequest(2, [&] { return Manager().Login(userName, password, loginType); });
}

SGA_API int SGA_CALL SGA_Logout(void) {
    return GuardedRequest(3, [] { return Manager().Logout(); });
}

SGA_API int SGA_CALL SGA_ThirdPartyLogin(const SGA_WCHAR* appKey) {
    return GuardedRequest(32, [&] { return Manager().ThirdPartyLogin(appKey); });
}

SGA_API int SGA_CALL SGA_GetTokenByCode(const SGA_WCHAR* code) {
    return GuardedRequest(33, [&] { return Manager().GetTokenByCode(code); });
}

SGA_API int SGA_CALL SGA_GetSelfInfo(void) {
    return GuardedRequest(5, [] { return Manager().GetSelfInfo(); });
}

SGA_API int SGA_CALL SGA_GetOtherUserInfo(const SGA_WCHAR* email) {
    return GuardedRequest(4, [&] { return Manager().GetOtherUserInfo(email); });
}

SGA_API int SGA_CALL SGA_SearchByname(const SGA_WCHAR* name) {
    return GuardedRequest(26, [&] { return Manager().SearchByname(name); });
}

SGA_API int SGA_CALL SGA_Random(const SGA_WCHAR* mobile) {
    return GuardedRequest(18, [&] { return Manager().Random(mobile); });
}

SGA_API int SGA_CALL SGA_SendMobileRandom(const SGA_WCHAR* mobile, int noSend, int isRegist) {
    return GuardedRequest(34, [&] { return Manager().SendMobileRandom(mobile, noSend, isRegist); });
}

SGA_API int SGA_CALL SGA_ValidateCode(const SGA_WCHAR* email, const SGA_WCHAR* mobile, const SGA_WCHAR* code) {
    return GuardedRequest(13, [&] { return Manager().ValidateCode(email, mobile, code); });
}

}  // extern "C"
