// Distribution and lookup of documents stored on the server.
#include "api/net_mgr.h"
#include "operations/request_composer.h"

namespace sga {

int CNetMgr::SendSignOkEmail(int docId) {
    // This request's digest puts the token first, unlike the others.
    return RequestComposer(*this, kEventSendSignOkEmail)
        .RuleA(Endpoint::SendEmailUrl, "/openapi/rest/doc/sendDocEmail")
        .Token()
        .Md5TokenFirst()
        .EquipId()
        .Int("docId", docId)
        .Post();
}

int CNetMgr::AddReceiver(int docId, const SGA_WCHAR* email, int type, int isSendMsg) {
    return RequestComposer(*this, kEventAddReceiver)
        .RuleA(Endpoint::SaveReceiverInfoUrl, "/openapi/rest/doc/addReceiver")
        .Common()
        .Int("docId", docId)
        .Text("email", email)
        .Int("type", type)
        .Int("isSendMsg", isSendMsg)
        .Post();
}

int CNetMgr::GetDownLoadUrl(int docId, const SGA_WCHAR* email) {
    return RequestComposer(*this, kEventGetDownLoadUrl)
        .RuleA(Endpoint::DownloadUrl, "/openapi/rest/doc/downurl")
        .Common()
        .Int("docId", docId)
        .Text("email", email)
        .Post();
}

int CNetMgr::GetDocListByType(int type, int pageSize, int startIndex, const SGA_WCHAR* docName, int docId) {
    return RequestComposer(*this, kEventGetDocListByType)
        .RuleA(Endpoint::GetTypeDocListUrl, "/openapi/rest/doc/find")
        .Common()
        .Int("type", type)
        .Int("pageSize", pageSize)
        .Int("startIndex", startIndex)
        .Text("docName", docName)
        .Int("docId", docId)
        .Post();
}

}  // namespace sga
