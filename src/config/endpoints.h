// The endpoint table: server hosts, ports and paths, each named by its INI key.
#pragma once

#include <array>
#include <cstddef>

namespace sga {

enum class Endpoint : int {
    Host,
    Port,
    SealManageHost,
    SealManagePort,
    LoginUrl,
    LogoutUrl,
    ThirdPartyLoginUrl,
    GetTokenByCodeUrl,
    GetAccountInfoUrl,
    GetTaUserInfoUrl,
    CheckCodeUrl,
    SendCodeMobileUrl,        // used by SGA_Random (default path)
    SendCodeMobileUrlSecond,  // used by SGA_SendMobileRandom (built-in URL)
    SaveFileUrl,
    ConvertDocUrl,
    SignUrl,
    SignHashUrl,
    SaveSignLogUrl,
    SendEmailUrl,
    SaveReceiverInfoUrl,
    DownloadUrl,
    GetTypeDocListUrl,
    GetSealListUrl,
    GetZipSealInfoUrl,
    GetSealDownUrl,
    AutoCreateTempSealUrl,
    SaveAccountSealUrl,
    ModefyAccountSealUrl,
    DeleteAccountSealUrl,
    MakeTempSeal,
    Count
};

constexpr std::size_t kEndpointCount = static_cast<std::size_t>(Endpoint::Count);

struct EndpointInfo {
    Endpoint entry;
    const char* iniKey;      // key read from section "OpenApiURL"
    const char* iniDefault;  // value when the INI file lacks the key
};

// One row per entry, in the order of the enum.
extern const std::array<EndpointInfo, kEndpointCount> kEndpointInfo;

// Which built-in server a rule-B URL falls back to.
enum class BuiltinServer { Server, Convert, Monitor };

}  // namespace sga
