// The network adapter list and its DHCP flag, read from lease folders named
// by SGA_DHCP_LEASE_DIRS.
#include <gtest/gtest.h>

#include <net/if.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

using namespace sga::platform;

// Checks the adapter listing on the running machine against lease records the tests write
// themselves. Two fresh temporary folders are joined with a colon into SGA_DHCP_LEASE_DIRS before
// each test, so leases of the real system cannot affect the result. The lease tests list once to
// learn a real adapter name, write records built from it, then list again and compare the DHCP
// flag. They skip when that first listing is empty.
class PlatformAdapters : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char a[] = "/tmp/sga-platform-leases-XXXXXX";
        ASSERT_NE(mkdtemp(a), nullptr);
        dirA_ = a;
        char b[] = "/tmp/sga-platform-leases-XXXXXX";
        ASSERT_NE(mkdtemp(b), nullptr);
        dirB_ = b;
        setenv("SGA_DHCP_LEASE_DIRS", (dirA_ + ":" + dirB_).c_str(), 1);
    }
    void TearDown() override {
        const std::string cmd = "rm -rf '" + dirA_ + "' '" + dirB_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    static void Touch(const std::string& path, const std::string& content = "") {
        std::ofstream out(path, std::ios::binary);
        out << content;
    }
    static std::vector<NetworkAdapter> List() {
        std::vector<NetworkAdapter> adapters;
        EXPECT_TRUE(ListNetworkAdapters(&adapters));
        return adapters;
    }
    std::string dirA_, dirB_;
};

TEST_F(PlatformAdapters, ListSkipsLoopbackAndZeroAddressesInIndexOrder) {
    const std::vector<NetworkAdapter> adapters = List();
    // if_nametoindex returns 0 for an unknown name and real indexes start at 1, so 0 lets the
    // first adapter pass. The strict comparison below also rejects an adapter listed twice.
    unsigned previous = 0;
    for (const NetworkAdapter& a : adapters) {
        const unsigned index = if_nametoindex(a.name.c_str());
        EXPECT_NE(index, 0u) << a.name;
        EXPECT_GT(index, previous) << a.name;
        previous = index;
        EXPECT_NE(a.name, "lo");
        bool allZero = true;
        for (int i = 0; i < 6; ++i) allZero = allZero && a.address[i] == 0;
        EXPECT_FALSE(allZero) << a.name;
        EXPECT_FALSE(a.dhcpEnabled) << a.name << ": the lease folders are empty";
    }
}

TEST_F(PlatformAdapters, EachLeaseRecordKindMarksTheAdapterDhcpEnabled) {
    const std::vector<NetworkAdapter> before = List();
    if (before.empty()) GTEST_SKIP() << "this machine has no adapter with a hardware address";
    const std::string name = before.front().name;
    const std::string index = std::to_string(if_nametoindex(name.c_str()));

    struct Case {
        const char* kind;
        std::string path;
        std::string content;
    };
    // The records are split between the two folders, so both entries of the list must be searched.
    const Case cases[] = {
        {"systemd-networkd", dirB_ + "/" + index, "ADDRESS=10.0.0.2\n"},
        {"NetworkManager internal", dirA_ + "/internal-0d1c5f1e-1111-2222-3333-444455556666-" + name + ".lease", ""},
        {"NetworkManager dhclient", dirA_ + "/dhclient-0d1c5f1e-1111-2222-3333-444455556666-" + name + ".lease", ""},
        {"dhclient", dirB_ + "/dhclient.leases",
         "lease {\n  interface \"" + name + "\";\n  fixed-address 10.0.0.2;\n}\n"},
    };
    for (const Case& c : cases) {
        Touch(c.path, c.content);
        const std::vector<NetworkAdapter> after = List();
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.front().name, name) << c.kind;
        EXPECT_TRUE(after.front().dhcpEnabled) << c.kind;
        for (std::size_t i = 1; i < after.size(); ++i) {
            EXPECT_FALSE(after[i].dhcpEnabled) << c.kind << ": " << after[i].name;
        }
        // Removing the record keeps the next kind from passing on the strength of this one.
        ASSERT_EQ(std::remove(c.path.c_str()), 0);
    }
}

TEST_F(PlatformAdapters, LeasesOfOtherInterfacesDoNotCount) {
    const std::vector<NetworkAdapter> before = List();
    if (before.empty()) GTEST_SKIP() << "this machine has no adapter with a hardware address";
    const std::string name = before.front().name;
    // Names that merely contain or extend the adapter's name.
    Touch(dirA_ + "/internal-uuid-" + name + "0.lease");
    // The adapter name is exact here, but the file name starts with neither internal- nor
    // dhclient-.
    Touch(dirA_ + "/other-uuid-" + name + ".lease");
    // For an adapter eth0 this record names "eth00", so the quoted name has to match whole.
    Touch(dirB_ + "/dhclient.leases", "lease {\n  interface \"" + name + "0\";\n}\n");
    Touch(dirB_ + "/notes-" + name + ".leases", "interface \"" + name + "\";\n");
    for (const NetworkAdapter& a : List()) {
        EXPECT_FALSE(a.dhcpEnabled) << a.name;
    }
}

}  // namespace
