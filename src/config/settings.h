// Settings of the manager: the INI file's values, the application's
// SGA_SetInitUrl values and the endpoint table. One lock guards them all;
// readers copy what they need, so a discovery answer arriving on a library
// thread never tears a value that an operation is composing a URL from.
//
// Where the INI file's entries came from: a discovery writes each value it
// stores under its key in section "OpenApiURL", as it always has, and beside
// it, under the same key in section "OpenApiURLDiscovered", the MD5 of that
// value and the discovery URL that gave it ("<md5> <url>"). An entry whose
// value still has that digest is the discovery's; one without a record, or
// changed since (by a person), is the INI file's own. A discovered entry
// serves only while the discovery URL is the one that gave it: once
// SGA_SetInitUrl names another server, it counts as absent (the key's
// default) until a discovery of that server fills it, so credentials never
// go to yesterday's server. Until the application names a server the file's
// entries serve as they are. Entries the application sets itself win.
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

    // A value discovered from discoveryUrl: replaces the entry and writes it
    // to the INI file under iniKey, with its record (a failed write goes
    // unnoticed).
    void StoreDiscovered(Endpoint entry, const char* iniKey, const std::string& value, const std::string& discoveryUrl);
    // The URL a discovery request was last sent to (SGA_Init), whose answer
    // the next discovered values come from.
    void NoteDiscoverySent(const std::string& discoveryUrl);
    std::string DiscoverySent() const;

    // SGA_SetInitUrl: 0, or 2300 for a type other than 1 to 6.
    int SetInitUrl(const std::string& value, int type);

private:
    // With the lock held: every entry read from the INI file that a
    // discovery of another URL than the current one wrote counts as absent.
    void ApplyOrigins();
    void SetByApplication(Endpoint entry, const std::string& value);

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
    std::array<std::string, kEndpointCount> stored_;          // as the INI file (or a discovery) has them
    std::array<std::string, kEndpointCount> discoveredFrom_;  // empty: not a discovery's
    std::array<bool, kEndpointCount> setByApplication_{};
    std::string discoverySent_;
    bool initUrlNamed_ = false;  // SGA_SetInitUrl named the init URL
};

// The INI path: the registry value KSOpenAPIPath under
// HKEY_LOCAL_MACHINE\Software\Norvanta\Setting when it names something that
// exists, otherwise KsOpenApi.ini in the temporary folder. Resolved once.
std::string ResolveIniPath();

constexpr const char* kIniSection = "OpenApiURL";
constexpr const char* kIniOriginSection = "OpenApiURLDiscovered";
constexpr std::size_t kIniReadBufferSize = 1280;

}  // namespace sga
