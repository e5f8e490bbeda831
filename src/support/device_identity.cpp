#include "support/device_identity.h"

#include <cstdio>
#include <vector>

#include "platform/platform.h"
#include "support/digest.h"

namespace sga {

std::string ReadMacText() {
    std::vector<platform::NetworkAdapter> adapters;
    if (!platform::ListNetworkAdapters(&adapters)) return std::string();
    for (const auto& adapter : adapters) {
        if (!adapter.dhcpEnabled) continue;
        const unsigned char* a = adapter.address;
        char text[32];
        std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
        return text;
    }
    return std::string();
}

std::string EquipIdFromMac(const std::string& macText) { return Md5Hex(macText); }

}  // namespace sga
