// Network adapters from GetAdaptersInfo, in the system's order, each with
// the first six bytes of its hardware address and the system's own DHCP
// flag. Windows does not list the loopback adapter here.

#include <winsock2.h>
#include <iphlpapi.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace sga::platform {

bool ListNetworkAdapters(std::vector<NetworkAdapter>* adapters) {
    if (adapters == nullptr) return false;
    adapters->clear();
    // One record first; the call then reports the size it needs.
    ULONG size = sizeof(IP_ADAPTER_INFO);
    std::vector<unsigned char> buffer(size);
    ULONG rc = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
    if (rc == ERROR_BUFFER_OVERFLOW) {
        buffer.assign(size, 0);
        rc = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
    }
    if (rc == ERROR_NO_DATA) return true;  // no adapter at all
    if (rc != ERROR_SUCCESS) return false;
    for (auto* info = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()); info != nullptr; info = info->Next) {
        NetworkAdapter adapter{};
        adapter.name = info->AdapterName;
        static_assert(sizeof adapter.address <= sizeof info->Address, "address bytes");
        std::memcpy(adapter.address, info->Address, sizeof adapter.address);
        adapter.dhcpEnabled = info->DhcpEnabled != 0;
        adapters->push_back(adapter);
    }
    return true;
}

}  // namespace sga::platform
