#include "config/settings.h"

#include "platform/platform.h"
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
        entries_[static_cast<std::size_t>(info.entry)] =
            platform::IniReadString(kIniSection, info.iniKey, info.iniDefault, kIniReadBufferSize, path);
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

std::string Settings::GetOrStoreDefault(Endpoint entry, const std::string& defaultPath) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string& value = entries_[static_cast<std::size_t>(entry)];
    if (value.empty()) value = defaultPath;
    return value;
}

void Settings::StoreDiscovered(Endpoint entry, const char* iniKey, const std::string& value) {
    Set(entry, value);
    const std::string path = IniPath();
    if (path.empty()) return;
    std::lock_guard<std::mutex> lock(iniWriteMutex_);
    platform::IniWriteString(kIniSection, iniKey, value, path);
}

int Settings::SetInitUrl(const std::string& value, int type) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string host;
    std::string port;
    switch (type) {
        case 1: redirectUri_ = value; return 0;
        case 2: notifyUri_ = value; return 0;
        case 3: initUrl_ = value; return 0;
        case 4:
            if (SplitHostPort(value, &host, &port)) {
                entries_[static_cast<std::size_t>(Endpoint::Host)] = host;
                entries_[static_cast<std::size_t>(Endpoint::Port)] = port;
            }
            return 0;
        case 5: entries_[static_cast<std::size_t>(Endpoint::LoginUrl)] = value; return 0;
        case 6:
            if (SplitHostPort(value, &host, &port)) {
                entries_[static_cast<std::size_t>(Endpoint::SealManageHost)] = host;
                entries_[static_cast<std::size_t>(Endpoint::SealManagePort)] = port;
            }
            return 0;
        default: return 2300;
    }
}

}  // namespace sga
