#include "config/endpoints.h"

namespace sga {

const std::array<EndpointInfo, kEndpointCount> kEndpointInfo = {{
    {Endpoint::Host, "Host", ""},
    {Endpoint::Port, "Port", ""},
    {Endpoint::SealManageHost, "sealManageHost", ""},
    {Endpoint::SealManagePort, "sealManagePort", ""},
    {Endpoint::LoginUrl, "LoginUrl", ""},
    {Endpoint::LogoutUrl, "LogoutUrl", ""},
    {Endpoint::ThirdPartyLoginUrl, "thirdPartyLoginUrl", "/openapi/rest/authorize/appLogin"},
    {Endpoint::GetTokenByCodeUrl, "getTokenByCodeUrl", ""},
    {Endpoint::GetAccountInfoUrl, "GetAccountInfoUrl", ""},
    {Endpoint::GetTaUserInfoUrl, "GetTaUserInfoUrl", ""},
    {Endpoint::CheckCodeUrl, "CheckCodeUrl", ""},
    {Endpoint::SendCodeMobileUrl, "sendCodeMobileUrl", ""},
    {Endpoint::SendCodeMobileUrlSecond, "sendCodeMobileUrl", ""},
    {Endpoint::SaveFileUrl, "SaveFileUrl", ""},
    {Endpoint::ConvertDocUrl, "ConvertDocUrl", ""},
    {Endpoint::SignUrl, "SignUrl", ""},
    {Endpoint::SignHashUrl, "SignHashUrl", ""},
    {Endpoint::SaveSignLogUrl, "SaveSignLogUrl", ""},
    {Endpoint::SendEmailUrl, "SendEmailUrl", ""},
    {Endpoint::SaveReceiverInfoUrl, "SaveReceiverInfoUrl", ""},
    {Endpoint::DownloadUrl, "downloadUrl", ""},
    {Endpoint::GetTypeDocListUrl, "getTypeDocListUrl", ""},
    {Endpoint::GetSealListUrl, "GetSealListUrl", ""},
    {Endpoint::GetZipSealInfoUrl, "GetZipSealInfoUrl", ""},
    {Endpoint::GetSealDownUrl, "getSealDownUrl", "/openapi/rest/file/getSealDownUrl"},
    {Endpoint::AutoCreateTempSealUrl, "AutoCreateTempSealUrl", ""},
    {Endpoint::SaveAccountSealUrl, "SaveAccountSealUrl", ""},
    {Endpoint::ModefyAccountSealUrl, "ModefyAccountSealUrl", ""},
    {Endpoint::DeleteAccountSealUrl, "DeleteAccountSealUrl", ""},
    {Endpoint::MakeTempSeal, "makeTempSeal", "/openapi/rest/seal/makeTempSeal"},
}};

}  // namespace sga
