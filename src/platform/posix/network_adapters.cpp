// Network adapters with a 6-byte hardware address.
//
// The list comes from getifaddrs (its AF_PACKET entries), ordered by
// interface index, which is the order the system lists its interfaces in.
// Loopback interfaces and all-zero addresses are left out.
//
// DHCP flag. Linux keeps no such per-interface setting, so an adapter counts
// as DHCP-enabled when the system holds a DHCP lease for it. A lease is any of:
// - systemd-networkd: a file named by the interface index, e.g.
//   /run/systemd/netif/leases/2;
// - NetworkManager: a file "internal-<uuid>-<ifname>.lease" or
//   "dhclient-<uuid>-<ifname>.lease" (also "dhclient6-...") in
//   /var/lib/NetworkManager;
// - dhclient: a file "dhclient*.leases" in /var/lib/dhcp holding the line
//   'interface "<ifname>";'.
// The environment variable SGA_DHCP_LEASE_DIRS, when set and not empty, is a
// colon-separated list of folders searched instead of those three; every
// rule above is applied to the files of each listed folder.

#include <dirent.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace sga::platform {

namespace {

std::vector<std::string> LeaseFolders() {
    const char* env = std::getenv("SGA_DHCP_LEASE_DIRS");
    if (env == nullptr || env[0] == '\0') {
        return {"/run/systemd/netif/leases", "/var/lib/NetworkManager", "/var/lib/dhcp"};
    }
    std::vector<std::string> folders;
    std::string list(env);
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t colon = list.find(':', start);
        const std::string folder = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!folder.empty()) folders.push_back(folder);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return folders;
}

struct LeaseFile {
    std::string name;
    std::string path;
};

std::vector<LeaseFile> ListLeaseFiles() {
    std::vector<LeaseFile> files;
    for (const std::string& folder : LeaseFolders()) {
        DIR* dir = opendir(folder.c_str());
        if (dir == nullptr) continue;
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            files.push_back({name, folder + "/" + name});
        }
        closedir(dir);
    }
    return files;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool FileContains(const std::string& path, const std::string& needle) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return content.find(needle) != std::string::npos;
}

bool HasLease(const std::vector<LeaseFile>& files, const std::string& ifname, unsigned ifindex) {
    const std::string index = std::to_string(ifindex);
    const std::string nmSuffix = "-" + ifname + ".lease";
    const std::string dhclientLine = "interface \"" + ifname + "\";";
    for (const LeaseFile& file : files) {
        if (file.name == index) return true;
        if ((StartsWith(file.name, "internal-") || StartsWith(file.name, "dhclient")) && EndsWith(file.name, nmSuffix)) {
            return true;
        }
        if (StartsWith(file.name, "dhclient") && EndsWith(file.name, ".leases") && FileContains(file.path, dhclientLine)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool ListNetworkAdapters(std::vector<NetworkAdapter>* adapters) {
    if (adapters == nullptr) return false;
    adapters->clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;

    struct Found {
        int index;
        NetworkAdapter adapter;
    };
    std::vector<Found> found;
    for (ifaddrs* ifa = list; ifa != nullptr; ifa = ifa->ifa_next) {
        if (ifa->ifa_addr == nullptr || ifa->ifa_addr->sa_family != AF_PACKET || ifa->ifa_name == nullptr) continue;
        if ((ifa->ifa_flags & IFF_LOOPBACK) != 0) continue;
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(ifa->ifa_addr);
        if (ll->sll_halen != 6) continue;
        if (std::all_of(ll->sll_addr, ll->sll_addr + 6, [](unsigned char b) { return b == 0; })) continue;
        Found entry{};
        entry.index = ll->sll_ifindex;
        entry.adapter.name = ifa->ifa_name;
        std::memset(entry.adapter.address, 0, sizeof entry.adapter.address);
        std::memcpy(entry.adapter.address, ll->sll_addr, 6);
        entry.adapter.dhcpEnabled = false;
        found.push_back(entry);
    }
    freeifaddrs(list);

    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.index < b.index; });
    const std::vector<LeaseFile> leases = ListLeaseFiles();
    for (Found& entry : found) {
        entry.adapter.dhcpEnabled = HasLease(leases, entry.adapter.name, static_cast<unsigned>(entry.index));
        adapters->push_back(entry.adapter);
    }
    return true;
}

}  // namespace sga::platform
