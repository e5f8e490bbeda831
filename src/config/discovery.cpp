#include "config/discovery.h"

#include "support/json_writer.h"

namespace sga {

namespace {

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

std::string DiscoveryUrlFor(const std::string& initUrl, const std::string& monitorHost) {
    if (initUrl.empty()) return "http://" + monitorHost + kDiscoveryPath;
    if (initUrl.find("getAPIInfo") != std::string::npos) return initUrl;
    return initUrl + kDiscoveryPath;
}

std::string DiscoveryUrl(const Settings& settings) {
    return DiscoveryUrlFor(settings.InitUrl(), settings.BuiltinHost(BuiltinServer::Monitor));
}

void ApplyDiscoveryAnswer(Settings& settings, const char* body) {
    Json::Value answer;
    // Only an object names addresses; any other answer changes nothing.
    if (!ParseJson(body, &answer) || !answer.isObject()) return;
    const std::string source = settings.DiscoverySent();
    for (const auto& key : kDiscoveryKeys) {
        const std::string value = DiscoveredValue(answer, key.answerKey);
        if (!value.empty()) settings.StoreDiscovered(key.entry, key.iniKey, value, source);
    }
}

}  // namespace sga
