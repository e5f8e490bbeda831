// The proxy of the system's Internet settings, as the current user set it
// (WinHttpGetIEProxyConfigForCurrentUser). Read once per process: the
// setting is the user's, not the library's, and does not change under a
// running application often enough to read it per request. Automatic
// configuration (a PAC script, WPAD) is not followed.

#include <windows.h>
#include <winhttp.h>

#include <string>

#include "platform/platform.h"

namespace sga::platform {

namespace {

struct ProxySetting {
    bool set = false;
    std::string proxy;
    std::string bypass;
};

std::string TakeText(LPWSTR text) {
    if (text == nullptr) return std::string();
    std::u16string wide(reinterpret_cast<const char16_t*>(text));
    GlobalFree(text);
    return WideToUtf8(wide);
}

ProxySetting ReadSetting() {
    ProxySetting setting;
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return setting;
    setting.proxy = TakeText(config.lpszProxy);
    setting.bypass = TakeText(config.lpszProxyBypass);
    TakeText(config.lpszAutoConfigUrl);
    setting.set = !setting.proxy.empty();
    return setting;
}

}  // namespace

bool SystemProxy(std::string* proxy, std::string* bypass) {
    // Never destroyed: the transport's loop may still ask while the process exits.
    static const ProxySetting& setting = *new ProxySetting(ReadSetting());
    if (!setting.set) return false;
    *proxy = setting.proxy;
    *bypass = setting.bypass;
    return true;
}

}  // namespace sga::platform
