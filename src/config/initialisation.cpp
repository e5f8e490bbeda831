// SGA_Init and the discovery answer of the monitoring server.
#include <string>

#include "api/net_mgr.h"
#include "support/device_identity.h"
#include "support/form_value.h"
#include "support/json_writer.h"
#include "support/text.h"
#include "transport/http_transport.h"
#include "transport/request_task.h"

namespace sga {

namespace {

// The "channel" field names the kind of client: 1 for this desktop library.
constexpr int kDiscoveryChannel = 1;
constexpr const char* kDiscoveryPath = "/ksmonitor/rest/app!getAPIInfo";

struct DiscoveryKey {
    const char* answerKey;
    Endpoint entry;
    const char* iniKey;
};

// In the order in which the answer is handled.
constexpr DiscoveryKey kDiscoveryKeys[] = {
    {"host", Endpoint::Host, "Host"},
    {"port", Endpoint::Port, "Port"},
    {"loginUrl", Endpoint::LoginUrl, "LoginUrl"},
    {"logoutUrl", Endpoint::LogoutUrl, "LogoutUrl"},
    {"checkCodeUrl", Endpoint::CheckCodeUrl, "CheckCodeUrl"},
    {"getAccountInfoUrl", Endpoint::GetAccountInfoUrl, "GetAccountInfoUrl"},
    {"saveFileUrl", Endpoint::SaveFileUrl, "SaveFileUrl"},
    {"getTaUserInfoUrl", Endpoint::GetTaUserInfoUrl, "GetTaUserInfoUrl"},
    {"saveReceiverInfoUrl", Endpoint::SaveReceiverInfoUrl, "SaveReceiverInfoUrl"},
    {"signHashUrl", Endpoint::SignHashUrl, "SignHashUrl"},
    {"signUrl", Endpoint::SignUrl, "signUrl"},
    {"sendEmailUrl", Endpoint::SendEmailUrl, "SendEmailUrl"},
    {"autoCreateTempSealUrl", Endpoint::AutoCreateTempSealUrl, "AutoCreateTempSealUrl"},
    {"ConvertDocUrl", Endpoint::ConvertDocUrl, "ConvertDocUrl"},
    {"getSealListUrl", Endpoint::GetSealListUrl, "GetSealListUrl"},
    {"saveSignLogUrl", Endpoint::SaveSignLogUrl, "SaveSignLogUrl"},
    {"getZipSealInfoUrl", Endpoint::GetZipSealInfoUrl, "GetZipSealInfoUrl"},
    {"saveAccountSealUrl", Endpoint::SaveAccountSealUrl, "SaveAccountSealUrl"},
    {"deleteSealUrl", Endpoint::DeleteAccountSealUrl, "DeleteAccountSealUrl"},
    {"updateDefaultSealUrl", Endpoint::ModefyAccountSealUrl, "ModefyAccountSealUrl"},
    {"makeTempSeal", Endpoint::MakeTempSeal, "makeTempSeal"},
    {"sendCodeMobileUrl", Endpoint::SendCodeMobileUrl, "SendCodeMobileUrl"},
    {"downloadUrl", Endpoint::DownloadUrl, "downloadUrl"},
    {"getSealDownUrl", Endpoint::GetSealDownUrl, "getSealDownUrl"},
    {"getTypeDocListUrl", Endpoint::GetTypeDocListUrl, "getTypeDocListUrl"},
    {"sealManageHost", Endpoint::SealManageHost, "sealManageHost"},
    {"sealManagePort", Endpoint::SealManagePort, "sealManagePort"},
    {"getTokenByCodeUrl", Endpoint::GetTokenByCodeUrl, "getTokenByCodeUrl"},
    {"sendCodeMobileUrl", Endpoint::SendCodeMobileUrlSecond, "sendCodeMobileUrl"},
};

// A discovered value: strings as they are, true/false and numbers as their
// text (a port sent as 8080 still sets the port). Null, arrays and objects
// name no address and count as empty, so they never change an entry.
std::string DiscoveredValue(const Json::Value& answer, const char* key) {
    const Json::Value& value = answer[key];
    if (value.isArray() || value.isObject()) return std::string();
    return ValueAsText(value);
}

}  // namespace

int CNetMgr::Init(const SGA_WCHAR* projectId, const SGA_WCHAR* projectSecret) {
    ProjectIdentity identity;
    identity.macText = ReadMacText();
    identity.equipId = EquipIdFromMac(identity.macText);
    identity.projectId = AnsiFrom(projectId);
    identity.projectSecret = AnsiFrom(projectSecret);
    project_.Set(identity);

    const int serverFlag = settings_.ServerFlag();
    if (serverFlag != 0) return serverFlag;

    const std::string initUrl = settings_.InitUrl();
    std::string url;
    if (initUrl.empty()) url = "http://" + settings_.BuiltinHost(BuiltinServer::Monitor) + kDiscoveryPath;
    else if (initUrl.find("getAPIInfo") != std::string::npos) url = initUrl;
    else url = initUrl + kDiscoveryPath;

    // Grows with its values, and a value cannot add or change a field.
    const std::string body = "project_id=" + EscapeFormValue(identity.projectId) +
                             "&project_secret=" + EscapeFormValue(identity.projectSecret) +
                             "&mac=" + EscapeFormValue(identity.macText) +
                             "&equipId=" + EscapeFormValue(identity.equipId) + "&os=&version=&wifilist=&channel=" +
                             std::to_string(kDiscoveryChannel);
    return HttpPost(this, 1, url, body, kContentNone);
}

void CNetMgr::HandleDiscoveryAnswer(const char* body) {
    Json::Value answer;
    // Only an object names addresses; any other answer changes nothing.
    if (!ParseJson(body, &answer) || !answer.isObject()) return;
    for (const auto& key : kDiscoveryKeys) {
        const std::string value = DiscoveredValue(answer, key.answerKey);
        if (!value.empty()) settings_.StoreDiscovered(key.entry, key.iniKey, value);
    }
}

}  // namespace sga
