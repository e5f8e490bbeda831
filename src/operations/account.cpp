// Account information, the organisation and person search, and the
// verification codes sent to a mobile number and checked afterwards.
#include <string>

#include "api/net_mgr.h"
#include "operations/request_composer.h"

namespace sga {

namespace {

constexpr int kLoginTypeMobile = 3;
constexpr const char* kRandomPath = "/openapi/rest/mobile/random";

bool IsEmpty(const SGA_WCHAR* text) { return text == nullptr || text[0] == 0; }

}  // namespace

int CNetMgr::GetOtherUserInfo(const SGA_WCHAR* email) {
    return RequestComposer(*this, kEventGetOtherUserInfo)
        .RuleA(Endpoint::GetTaUserInfoUrl, "/openapi/rest/account/otherinfo")
        .Common()
        .Text("email", email)
        .Post();
}

int CNetMgr::GetSelfInfo() {
    return RequestComposer(*this, kEventGetSelfInfo).RuleA(Endpoint::GetAccountInfoUrl, "/openapi/rest/account/info").Common().Post();
}

int CNetMgr::Random(const SGA_WCHAR* mobile) {
    return RequestComposer(*this, kEventRandom).RuleA(Endpoint::SendCodeMobileUrl, kRandomPath).Common().Text("mobile", mobile).Post();
}

int CNetMgr::SendMobileRandom(const SGA_WCHAR* mobile, int noSend, int isRegist) {
    return RequestComposer(*this, kEventSendMobileRandom)
        .RuleB(Endpoint::SendCodeMobileUrlSecond, BuiltinServer::Server, 8080, kRandomPath)
        .Common()
        .Text("mobile", mobile)
        .Int("noSend", noSend)
        .Int("isRegist", isRegist)
        .Post();
}

int CNetMgr::SearchByname(const SGA_WCHAR* name) {
    // The seal-management server gets the name alone, without the session.
    return RequestComposer(*this, kEventSearchByname).RuleC().TextCopy("name", name).Post();
}

int CNetMgr::ValidateCode(const SGA_WCHAR* email, const SGA_WCHAR* mobile, const SGA_WCHAR* code) {
    RequestComposer request(*this, kEventValidateCode);
    request.RuleA(Endpoint::CheckCodeUrl, "/openapi/rest/email/validate");
    if (!IsEmpty(email) || !IsEmpty(mobile)) {
        request.Text("email", email).Text("mobile", mobile);
    } else {
        // Without an address the code was sent to the login's user name: a
        // mobile number after a mobile login, an e-mail address otherwise.
        const SessionSnapshot session = session_.Snapshot();
        request.String(session.loginType == kLoginTypeMobile ? "mobile" : "email", session.userName);
    }
    return request.Text("code", code).EquipId().Post();
}

}  // namespace sga
