// Settings of the manager: the INI file's values, the application's
// SGA_SetInitUrl values and the endpoint table. One lock guards them all;
// readers copy what they need, so a discovery answer arriving on a worker
// never tears a value that an operation is composing a URL from.
#pragma once

#include <array>
#include <mutex>
#include <string>
#include <utility>

#include "config/endpoints.h"

namespace sga {

class Settings {
public:
    // Resolves the INI path and reads every key of section "OpenApiURL".
    void Load();

    std::string IniPath() const;
    int ServerFlag() const;
    int AccPswType() const;
    std::string InitUrl() const;
    std::string RedirectUri() const;
    std::string NotifyUri() const;
    std::string BuiltinHost(BuiltinServer server) const;

    std::string Get(Endpoint entry) const;
    // Two entries read together, so a host never pairs with another's port.
    std::pair<std::string, std::string> GetPair(Endpoint first, Endpoint second) const;
    void Set(Endpoint entry, const std::string& value);
    // The entry's value; an empty entry first receives defaultPath and keeps it.
    std::string GetOrStoreDefault(Endpoint entry, const std::string& defaultPath);

    // A discovered value: replaces the entry and writes it to the INI file
    // under iniKey (a failed write goes unnoticed).
    void StoreDiscovered(Endpoint entry, const char* iniKey, const std::string& value);

    // SGA_SetInitUrl: 0, or 2300 for a type other than 1 to 6.
    int SetInitUrl(const std::string& value, int type);

private:
    mutable std::mutex mutex_;
    std::mutex iniWriteMutex_;  // serialises rewrites of the INI file
    std::string iniPath_;
    int serverFlag_ = 0;
    int accPswType_ = 0;
    std::string initUrl_;
    std::string redirectUri_;
    std::string notifyUri_;
    std::string builtinServerHost_;
    std::string builtinConvertHost_;
    std::string builtinMonitorHost_;
    std::array<std::string, kEndpointCount> entries_;
};

// The INI path: the registry value KSOpenAPIPath under
// HKEY_LOCAL_MACHINE\Software\Norvanta\Setting when it names something that
// exists, otherwise KsOpenApi.ini in the temporary folder. Resolved once.
std::string ResolveIniPath();

constexpr const char* kIniSection = "OpenApiURL";
constexpr std::size_t kIniReadBufferSize = 1280;

}  // namespace sga
