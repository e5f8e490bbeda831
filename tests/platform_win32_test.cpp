// The Windows platform layer against the system itself: what the Linux-only
// platform tests check there (code pages through iconv, the temporary
// folder's modes, DHCP lease files, OpenSSL certificates) is checked here
// through the functions Windows provides.
#include <windows.h>
#include <winsock2.h>
#include <iphlpapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/test_env.h"
#include "support/wait.h"

namespace {

using namespace sga::platform;

// 合同 (contract) in UTF-16 and in code page 936.
const std::u16string kContractWide = u"\u5408\u540C";
const std::string kContractAnsi = "\xBA\xCF\xCD\xAC";

TEST(Win32CodePages, TheSystemPageIs936) {
    ASSERT_EQ(GetACP(), 936u) << "the tests run with a Chinese locale";
    EXPECT_EQ(AnsiCodePageName(), "CP936");
}

TEST(Win32CodePages, ConversionsGoThroughTheSystemPage) {
    EXPECT_EQ(WideToAnsi(kContractWide), kContractAnsi);
    EXPECT_EQ(AnsiToWide(kContractAnsi), kContractWide);
    // U+0E01 (Thai) is not in the page: the system's default character.
    EXPECT_EQ(WideToAnsi(u"a\u0E01b"), "a?b");
    EXPECT_EQ(WideToUtf8(kContractWide), "\xE5\x90\x88\xE5\x90\x8C");
    EXPECT_EQ(Utf8ToWide("\xE5\x90\x88\xE5\x90\x8C"), kContractWide);
    // A surrogate pair stays one character through UTF-8.
    EXPECT_EQ(Utf8ToWide(WideToUtf8(u"\U0001F600")), u"\U0001F600");
    // Embedded NULs are text like any other.
    EXPECT_EQ(WideToAnsi(std::u16string(u"a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(WideToAnsi(u""), "");
    EXPECT_EQ(AnsiToWide(""), u"");
}

TEST(Win32TempFolder, IsGetTempPathWithItsBackslash) {
    sgatest::TestEnvironment env;  // points TMP and TEMP at its own folder
    wchar_t expected[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, expected);
    ASSERT_GT(n, 0u);
    const std::u16string folder = TempFolderWide();
    EXPECT_EQ(folder, std::u16string(reinterpret_cast<const char16_t*>(expected), n));
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), u'\\');
    EXPECT_EQ(WideToAnsi(folder), env.TempFolder());
}

TEST(Win32Files, ChinesePathsOpenCopyAndNeverOverwrite) {
    sgatest::TestEnvironment env;
    const std::string folder = env.TempFolder();
    const std::string from = folder + kContractAnsi + ".pdf";  // ANSI text, as the logic holds it
    FILE* out = OpenFileAnsi(from, "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("%PDF-1.4", out);
    std::fclose(out);
    EXPECT_TRUE(PathExistsAnsi(from));
    // The wide functions see the same file under its UTF-16 name.
    const std::u16string wideFrom = AnsiToWide(from);
    EXPECT_NE(GetFileAttributesW(reinterpret_cast<const wchar_t*>(wideFrom.c_str())), INVALID_FILE_ATTRIBUTES);

    const std::u16string copy = AnsiToWide(folder) + u"cache_" + kContractWide + u".pdf";
    ASSERT_TRUE(CopyFileNoOverwrite(wideFrom, copy));
    FILE* in = OpenFileWide(copy, "rb");
    ASSERT_NE(in, nullptr);
    char buffer[16] = {};
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, in), 8u);
    std::fclose(in);
    EXPECT_STREQ(buffer, "%PDF-1.4");

    // A second copy to the same name fails and leaves the first alone.
    FILE* other = OpenFileAnsi(from, "wb");
    ASSERT_NE(other, nullptr);
    std::fputs("changed", other);
    std::fclose(other);
    EXPECT_FALSE(CopyFileNoOverwrite(wideFrom, copy));
    in = OpenFileWide(copy, "rb");
    ASSERT_NE(in, nullptr);
    std::memset(buffer, 0, sizeof buffer);
    std::fread(buffer, 1, sizeof buffer, in);
    std::fclose(in);
    EXPECT_STREQ(buffer, "%PDF-1.4");

    // A folder is not a file.
    EXPECT_EQ(OpenFileAnsi(folder, "rb"), nullptr);
    EXPECT_EQ(OpenFileWide(AnsiToWide(folder), "rb"), nullptr);
    EXPECT_FALSE(PathExistsAnsi(folder + "missing.pdf"));
}

TEST(Win32Files, ReplaceFileContentsWritesTheFileWhole) {
    sgatest::TestEnvironment env;
    const std::string path = env.TempFolder() + kContractAnsi + ".cookie";
    ASSERT_TRUE(ReplaceFileContents(path, "first"));
    ASSERT_TRUE(ReplaceFileContents(path, std::string("sec\0ond", 7)));
    FILE* in = OpenFileAnsi(path, "rb");
    ASSERT_NE(in, nullptr);
    char buffer[16] = {};
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, in), 7u);
    std::fclose(in);
    EXPECT_EQ(std::string(buffer, 7), std::string("sec\0ond", 7));
    EXPECT_FALSE(ReplaceFileContents(env.TempFolder() + "no-such-folder\\x.ini", "x"));
}

TEST(Win32Files, ReplaceWaitsForAReaderThatHoldsTheFile) {
    sgatest::TestEnvironment env;
    const std::string path = env.TempFolder() + "curlpost.cookie";
    ASSERT_TRUE(ReplaceFileContents(path, "old"));
    // The C runtime's fopen does not share deletion: while this reader has
    // the file open, it cannot be replaced.
    FILE* reader = std::fopen(path.c_str(), "rb");
    ASSERT_NE(reader, nullptr);
    std::thread closer([reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::fclose(reader);
    });
    EXPECT_TRUE(ReplaceFileContents(path, "new", false));
    closer.join();
    FILE* in = OpenFileAnsi(path, "rb");
    ASSERT_NE(in, nullptr);
    char buffer[8] = {};
    std::fread(buffer, 1, sizeof buffer - 1, in);
    std::fclose(in);
    EXPECT_STREQ(buffer, "new");
}

TEST(Win32Adapters, TheSystemListWithItsDhcpFlags) {
    std::vector<NetworkAdapter> adapters;
    ASSERT_TRUE(ListNetworkAdapters(&adapters));
    ULONG size = 0;
    std::vector<unsigned char> buffer;
    if (GetAdaptersInfo(nullptr, &size) == ERROR_BUFFER_OVERFLOW) buffer.resize(size);
    std::vector<const IP_ADAPTER_INFO*> expected;
    if (!buffer.empty() && GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size) == ERROR_SUCCESS) {
        for (auto* a = reinterpret_cast<const IP_ADAPTER_INFO*>(buffer.data()); a != nullptr; a = a->Next) {
            expected.push_back(a);
        }
    }
    ASSERT_EQ(adapters.size(), expected.size());
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        EXPECT_EQ(adapters[i].name, expected[i]->AdapterName);
        EXPECT_EQ(std::memcmp(adapters[i].address, expected[i]->Address, 6), 0);
        EXPECT_EQ(adapters[i].dhcpEnabled, expected[i]->DhcpEnabled != 0);
    }
}

TEST(Win32Threads, DetachedThreadsRunAndTheModuleStaysPinned) {
    std::atomic<int> ran{0};
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(StartDetachedThread([&] { ran.fetch_add(1); }));
    EXPECT_TRUE(sgatest::WaitUntil([&] { return ran.load() == 8; }, std::chrono::seconds(10)));
    EXPECT_FALSE(StartDetachedThread(std::function<void()>()));
    EXPECT_TRUE(PinModuleInMemory());
    const auto start = std::chrono::steady_clock::now();
    SleepMillis(50);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
}

// Sockets, not the C runtime's streams, bound the transfers: the budget is
// the system's range of dynamic ports and does not follow _setmaxstdio.
TEST(Win32Limits, DescriptorLimitCountsSocketsNotStreams) {
    EXPECT_EQ(DescriptorLimit(), 16384u);
    ASSERT_EQ(_setmaxstdio(1024), 1024);
    EXPECT_EQ(DescriptorLimit(), 16384u);
}

TEST(Win32HttpSettings, TraceByDefaultAndTheSystemsCertificateStore) {
    EXPECT_TRUE(HttpTraceOnByDefault());
    std::string path = "unchanged";
    EXPECT_FALSE(CertificateAuthorityFile(&path));
    EXPECT_EQ(path, "unchanged");
}

TEST(Win32Clock, LocalTimeIsTheSystems) {
    SYSTEMTIME before{};
    GetLocalTime(&before);
    const LocalTime now = NowLocal();
    EXPECT_EQ(now.year, before.wYear);
    EXPECT_EQ(now.month, before.wMonth);
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LT(now.millisecond, 1000);
    // The system's tick is some 16 ms: over 100 ms the clock moves by more
    // than half of it, and never back.
    const auto a = MonotonicMillis();
    SleepMillis(100);
    const auto b = MonotonicMillis();
    EXPECT_GE(b - a, 50);
    EXPECT_GE(MonotonicMillis(), b);
}

TEST(Win32Environment, ValuesOfTheProcessEnvironment) {
    ASSERT_TRUE(SetEnvironmentVariableA("SGA_TEST_VALUE", "\xBA\xCF v"));
    std::string value;
    EXPECT_TRUE(EnvironmentValue("SGA_TEST_VALUE", &value));
    EXPECT_EQ(value, "\xBA\xCF v");
    SetEnvironmentVariableA("SGA_TEST_VALUE", nullptr);
    EXPECT_FALSE(EnvironmentValue("SGA_TEST_VALUE", &value));
    EXPECT_FALSE(EnvironmentValue(nullptr, &value));
}

}  // namespace
