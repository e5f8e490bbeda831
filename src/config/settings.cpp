#include "config/settings.h"

#include "config/discovery.h"
#include "platform/platform.h"
#include "support/digest.h"
#include "support/text.h"

namespace sga {

namespace {

std::string HostSetting(const char* environmentName, const char* builtDefault) {
    std::string value;
    return platform::EnvironmentValue(environmentName, &value) && !value.empty() ? value : std::string(builtDefault);
}

// "a:b" splits at the first colon; false when there is none.
bool SplitHostPort(const std::string& value, std::string* host, std::string* port) {
    const auto colon = value.find(':');
    if (colon == std::string::npos) return false;
    *host = value.substr(0, colon);
    *port = value.substr(colon + 1);
    return true;
}

}  // namespace

std::string ResolveIniPath() {
    static const std::string path = [] {
        std::string value;
        if (platform::RegistryReadLocalMachine("Software\\Norvanta\\Setting", "KSOpenAPIPath", &value) &&
            value.size() < 260 && !value.empty() && platform::PathExistsAnsi(value)) {
            return value;
        }
        const std::u16string folder = platform::TempFolderWide();
        if (folder.empty()) return std::string();
        return platform::WideToAnsi(folder) + "KsOpenApi.ini";
    }();
    return path;
}

void Settings::Load() {
    const std::string path = ResolveIniPath();
    std::lock_guard<std::mutex> lock(mutex_);
    iniPath_ = path;
    builtinServerHost_ = HostSetting("SGA_BUILTIN_SERVER_HOST", SGA_DEFAULT_SERVER_HOST);
    builtinConvertHost_ = HostSetting("SGA_BUILTIN_CONVERT_HOST", SGA_DEFAULT_CONVERT_HOST);
    builtinMonitorHost_ = HostSetting("SGA_BUILTIN_MONITOR_HOST", SGA_DEFAULT_MONITOR_HOST);
    if (path.empty()) {
        for (const auto& info : kEndpointInfo) entries_[static_cast<std::size_t>(info.entry)] = info.iniDefault;
        return;
    }
    serverFlag_ = platform::IniReadInt(kIniSection, "ServerFlag", 0, path);
    accPswType_ = platform::IniReadInt(kIniSection, "AccPswType", 0, path);
    initUrl_ = platform::IniReadString(kIniSection, "InitUrl", "", kIniReadBufferSize, path);
    for (const auto& info : kEndpointInfo) {
        const auto index = static_cast<std::size_t>(info.entry);
        stored_[index] = platform::IniReadString(kIniSection, info.iniKey, info.iniDefault, kIniReadBufferSize, path);
        entries_[index] = stored_[index];
        const std::string origin =
            platform::IniReadString(kIniOriginSection, info.iniKey, "", kIniReadBufferSize, path);
        // "<md5 of the value> <discovery URL>"
        const auto blank = origin.find(' ');
        if (blank != std::string::npos && origin.compare(0, blank, Md5Hex(stored_[index])) == 0)
            discoveredFrom_[index] = origin.substr(blank + 1);
    }
    ApplyOrigins();
}

void Settings::ApplyOrigins() {
    const std::string current = DiscoveryUrlFor(initUrl_, builtinMonitorHost_);
    for (const auto& info : kEndpointInfo) {
        const auto index = static_cast<std::size_t>(info.entry);
        if (setByApplication_[index] || discoveredFrom_[index].empty()) continue;
        // Until the application names a server, the file's entries serve
        // as they are.
        const bool serves = !initUrlNamed_ || discoveredFrom_[index] == current;
        entries_[index] = serves ? stored_[index] : std::string(info.iniDefault);
    }
}

std::string Settings::IniPath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return iniPath_;
}

int Settings::ServerFlag() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return serverFlag_;
}

int Settings::AccPswType() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return accPswType_;
}

std::string Settings::InitUrl() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return initUrl_;
}

std::string Settings::RedirectUri() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return redirectUri_;
}

std::string Settings::NotifyUri() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return notifyUri_;
}

std::string Settings::BuiltinHost(BuiltinServer server) const {
    std::lock_guard<std::mutex> lock(mutex_);
    switch (server) {
        case BuiltinServer::Server: return builtinServerHost_;
        case BuiltinServer::Convert: return builtinConvertHost_;
        case BuiltinServer::Monitor: return builtinMonitorHost_;
    }
    return std::string();
}

std::string Settings::Get(Endpoint entry) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_[static_cast<std::size_t>(entry)];
}

std::pair<std::string, std::string> Settings::GetPair(Endpoint first, Endpoint second) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {entries_[static_cast<std::size_t>(first)], entries_[static_cast<std::size_t>(second)]};
}

void Settings::Set(Endpoint entry, const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_[static_cast<std::size_t>(entry)] = value;
}

void Settings::NoteDiscoverySent(const std::string& discoveryUrl) {
    std::lock_guard<std::mutex> lock(mutex_);
    discoverySent_ = discoveryUrl;
}

std::string Settings::DiscoverySent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return discoverySent_;
}

std::string Settings::GetOrStoreDefault(Endpoint entry, const std::string& defaultPath) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string& value = entries_[static_cast<std::size_t>(entry)];
    if (value.empty()) value = defaultPath;
    return value;
}

void Settings::StoreDiscovered(Endpoint entry, const char* iniKey, const std::string& value,
                               const std::string& discoveryUrl) {
    const auto index = static_cast<std::size_t>(entry);
    std::string path;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stored_[index] = value;
        discoveredFrom_[index] = discoveryUrl;
        // The application's own value stays until it sets another.
        if (!setByApplication_[index]) entries_[index] = value;
        ApplyOrigins();
        path = iniPath_;
    }
    if (path.empty()) return;
    std::lock_guard<std::mutex> lock(iniWriteMutex_);
    platform::IniWriteString(kIniSection, iniKey, value, path);
    platform::IniWriteString(kIniOriginSection, iniKey, Md5Hex(value) + " " + discoveryUrl, path);
}

void Settings::SetByApplication(Endpoint entry, const std::string& value) {
    const auto index = static_cast<std::size_t>(entry);
    entries_[index] = value;
    setByApplication_[index] = true;
}

int Settings::SetInitUrl(const std::string& value, int type) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string host;
    std::string port;
    switch (type) {
        case 1: redirectUri_ = value; return 0;
        case 2: notifyUri_ = value; return 0;
        case 3:
            initUrl_ = value;
            initUrlNamed_ = true;
            ApplyOrigins();
            return 0;
        case 4:
            if (SplitHostPort(value, &host, &port)) {
                SetByApplication(Endpoint::Host, host);
                SetByApplication(Endpoint::Port, port);
            }
            return 0;
        case 5: SetByApplication(Endpoint::LoginUrl, value); return 0;
        case 6:
            if (SplitHostPort(value, &host, &port)) {
                SetByApplication(Endpoint::SealManageHost, host);
                SetByApplication(Endpoint::SealManagePort, port);
            }
            return 0;
        default: return 2300;
    }
}

}  // namespace sga
