// INI profile reads and writes with the Windows profile semantics, and the
// registry file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

using namespace sga::platform;

// Checks INI reading and writing byte for byte, along with the registry lookup that is served from
// a file of the same format. Each test gets its own folder and one default INI path, which need
// not exist until something writes it. Tests either lay down raw text and read it through the
// platform functions, or write through them and compare the raw bytes, so line ends and untouched
// lines are verified as well. The code page variable is cleared because INI paths are ANSI text.
class PlatformIni : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("SGA_ANSI_CODEPAGE");
        char pattern[] = "/tmp/sga-platform-ini-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/KsOpenApi.ini";
    }
    void TearDown() override {
        const std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    void Write(const std::string& bytes) const { Write(path_, bytes); }
    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    // Reads the raw bytes, so that comparisons can tell CRLF from a bare line feed.
    std::string Read() const {
        std::ifstream in(path_, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The default text matches no value in the test files, which separates a missing key from a
    // key with an empty value.
    std::string Get(const std::string& section, const std::string& key, const std::string& def = "<default>",
                    std::size_t size = 1280) const {
        return IniReadString(section, key, def, size, path_);
    }

    std::string dir_;
    std::string path_;
};

TEST_F(PlatformIni, ReadsMatchNamesWithoutCaseAndTrimBlanks) {
    // The sample mixes both line ends and repeats a key and a section. Of the matching keys in the
    // first matching section the earliest wins, so "second" is never returned, and commented lines
    // are passed over.
    Write("; SignUrl=commented out\r\n"
          "[other]\r\n"
          "SignUrl=wrong section\r\n"
          "  [ openapiurl ]  \r\n"
          "; signurl=comment\r\n"
          "  signUrl \t=  \t/path/sign \t \r\n"
          "SIGNURL=second\r\n"
          "Host=h\n"
          "Empty=\n"
          "no equals sign\n"
          "[OpenApiURL]\n"
          "Port=in duplicate section\n");
    EXPECT_EQ(Get("OpenApiURL", "SignUrl"), "/path/sign");
    EXPECT_EQ(Get("OPENAPIURL", "host"), "h");
    EXPECT_EQ(Get("OpenApiURL", "Empty"), "");
    EXPECT_EQ(Get("OpenApiURL", "Missing"), "<default>");
    // A line without an equals sign is not a key, even when its whole text is asked for.
    EXPECT_EQ(Get("OpenApiURL", "no equals sign"), "<default>");
    EXPECT_EQ(Get("Absent", "SignUrl"), "<default>");
    // Only the first section of a name is searched.
    EXPECT_EQ(Get("OpenApiURL", "Port"), "<default>");
}

TEST_F(PlatformIni, MissingFileOrFolderGivesDefaults) {
    EXPECT_EQ(Get("OpenApiURL", "Host", "dflt"), "dflt");
    EXPECT_EQ(IniReadInt("OpenApiURL", "ServerFlag", 7, path_), 7);
    // With a folder at the path, reads fall back to the default just as for a missing file, while
    // a write reports failure.
    ASSERT_EQ(mkdir(path_.c_str(), 0700), 0);
    EXPECT_EQ(Get("OpenApiURL", "Host", "dflt"), "dflt");
    EXPECT_FALSE(IniWriteString("OpenApiURL", "Host", "h", path_));
}

TEST_F(PlatformIni, ReadIsCutToTheBufferSize) {
    const std::string longValue(1300, 'v');
    Write("[OpenApiURL]\nLoginUrl=" + longValue + "\n");
    // The size counts the terminating NUL, so a size of 1280 leaves 1279 of the 1300 characters.
    EXPECT_EQ(Get("OpenApiURL", "LoginUrl"), std::string(1279, 'v'));
    EXPECT_EQ(Get("OpenApiURL", "LoginUrl", "", 1), "");
    EXPECT_EQ(Get("OpenApiURL", "LoginUrl", "", 0), "");
    // The default is cut by the same rule: a size of 4 leaves three characters.
    EXPECT_EQ(Get("OpenApiURL", "Missing", "default", 4), "def");
}

// As GetPrivateProfileIntA reads them (platform_profile_table_test runs the
// same rules against it).
TEST_F(PlatformIni, IntegerReadsTakeLeadingDigits) {
    struct Case {
        const char* value;
        int expected;
    };
    // An empty value gives the default of -1, while text without leading digits gives 0. Prefixes
    // select base 16, 2 or 8. Large numbers wrap at 32 bits: 99999999999 less 23 times 4294967296
    // is 1215752191.
    const Case cases[] = {
        {"12abc", 12}, {"abc", 0}, {"", -1},     {"  42", 42}, {"-5", -5},  {"+9", 9},
        {"-", 0},      {"0x10", 16}, {"0b101", 5}, {"0o17", 15}, {"3 4", 3}, {"99999999999", 1215752191},
        {"-99999999999", -1215752191},
    };
    for (const Case& c : cases) {
        Write(std::string("[OpenApiURL]\nServerFlag=") + c.value + "\n");
        EXPECT_EQ(IniReadInt("openapiurl", "serverflag", -1, path_), c.expected) << '"' << c.value << '"';
    }
}

TEST_F(PlatformIni, WriteCreatesFileSectionAndKey) {
    ASSERT_TRUE(IniWriteString("OpenApiURL", "Host", "10.0.0.5", path_));
    EXPECT_EQ(Read(), "[OpenApiURL]\r\nHost=10.0.0.5\r\n");
    ASSERT_TRUE(IniWriteString("OpenApiURL", "Port", "8080", path_));
    ASSERT_TRUE(IniWriteString("Other", "Key", "v", path_));
    // Port joins the end of its existing section, while the unknown section is added at the end of
    // the file.
    EXPECT_EQ(Read(), "[OpenApiURL]\r\nHost=10.0.0.5\r\nPort=8080\r\n[Other]\r\nKey=v\r\n");
    EXPECT_EQ(Get("OpenApiURL", "Port"), "8080");
}

TEST_F(PlatformIni, WriteReplacesTheFirstMatchAndKeepsOtherLines) {
    const std::string before =
        "; settings\r\n"
        "[OpenApiURL]\r\n"
        "host = old\r\n"
        "HOST=shadowed\r\n"
        "  Odd   spacing = kept  \r\n"
        "\r\n"
        "[Next]\r\n"
        "Host=other section\r\n";
    Write(before);
    ASSERT_TRUE(IniWriteString("openapiurl", "Host", "new", path_));
    ASSERT_TRUE(IniWriteString("OpenApiURL", "SignUrl", "/s", path_));
    // The replaced line keeps the key spelling found in the file but loses the blanks around the
    // equals sign. The new key goes after the last filled line of its section, ahead of the blank
    // line that separates it from the next.
    EXPECT_EQ(Read(),
              "; settings\r\n"
              "[OpenApiURL]\r\n"
              "host=new\r\n"
              "HOST=shadowed\r\n"
              "  Odd   spacing = kept  \r\n"
              "SignUrl=/s\r\n"
              "\r\n"
              "[Next]\r\n"
              "Host=other section\r\n");
    EXPECT_EQ(Get("OpenApiURL", "HOST"), "new");
}

TEST_F(PlatformIni, WriteAfterALastLineWithoutLineEnd) {
    Write("[OpenApiURL]\nHost=h");
    ASSERT_TRUE(IniWriteString("OpenApiURL", "Port", "1", path_));
    ASSERT_TRUE(IniWriteString("New", "K", "\xBA\xCF", path_));
    // The unfinished last line is ended before anything is added, and the new lines follow the
    // file's bare line feeds instead of the CRLF used for a new file.
    EXPECT_EQ(Read(), "[OpenApiURL]\nHost=h\nPort=1\n[New]\nK=\xBA\xCF\n");
}

TEST_F(PlatformIni, WriteRefusesTextThatWouldAddLines) {
    Write("[OpenApiURL]\nHost=h\n");
    // Accepted as it stands, this value would plant a second setting, ServerFlag, in the section.
    EXPECT_FALSE(IniWriteString("OpenApiURL", "Host", "x\nServerFlag=1", path_));
    EXPECT_FALSE(IniWriteString("OpenApiURL", "Host", "x\ry", path_));
    // A key with an equals sign would read back as key A with the value "B=x".
    EXPECT_FALSE(IniWriteString("OpenApiURL", "A=B", "x", path_));
    EXPECT_FALSE(IniWriteString("OpenApiURL", "", "x", path_));
    EXPECT_FALSE(IniWriteString("Open\nApiURL", "Host", "x", path_));
    // A refused write must leave the file unchanged to the byte.
    EXPECT_EQ(Read(), "[OpenApiURL]\nHost=h\n");
}

TEST_F(PlatformIni, PathIsAnsiText) {
    const std::string ansiPath = dir_ + "/\xBA\xCF\xCD\xAC.ini";  // 合同.ini in CP936
    // The bytes of the path are CP936, yet the file has to appear on disk under the UTF-8 name
    // opened below.
    ASSERT_TRUE(IniWriteString("S", "K", "v", ansiPath));
    std::ifstream in(dir_ + "/\xE5\x90\x88\xE5\x90\x8C.ini");
    EXPECT_TRUE(in.good());
    EXPECT_EQ(IniReadString("S", "K", "", 1280, ansiPath), "v");
}

TEST_F(PlatformIni, ConcurrentWritesOfDifferentKeysAreAllKept) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 10; ++i) {
                // The 80 keys are all distinct, so a write based on a stale copy of the file would
                // show up as a key lost from another thread. The result is checked by reading back
                // after the joins.
                IniWriteString("S", "K" + std::to_string(t) + "_" + std::to_string(i), "v", path_);
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) {
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(Get("S", "K" + std::to_string(t) + "_" + std::to_string(i)), "v");
        }
    }
}

TEST_F(PlatformIni, RegistryValuesComeFromTheRegistryFile) {
    const std::string file = dir_ + "/registry.ini";
    // A section name is the root key and the subkey joined by a backslash, matched without regard
    // to case. The first section holds the same value name under another key and must not be
    // picked.
    Write(file,
          "[HKEY_LOCAL_MACHINE\\Software\\Other]\n"
          "KSOpenAPIPath=/wrong\n"
          "[hkey_local_machine\\SOFTWARE\\norvanta\\setting]\n"
          "KsOpenApiPath = /etc/sga/KsOpenApi.ini\n");
    setenv("SGA_REGISTRY_FILE", file.c_str(), 1);
    std::string value;
    ASSERT_TRUE(RegistryReadLocalMachine("Software\\Norvanta\\Setting", "KSOpenAPIPath", &value));
    EXPECT_EQ(value, "/etc/sga/KsOpenApi.ini");
    // Here the key exists but the value does not, and in the next call the key is merely a parent
    // of an existing one. Both must fail.
    EXPECT_FALSE(RegistryReadLocalMachine("Software\\Norvanta\\Setting", "Other", &value));
    EXPECT_FALSE(RegistryReadLocalMachine("Software\\Norvanta", "KSOpenAPIPath", &value));

    setenv("SGA_REGISTRY_FILE", (dir_ + "/missing.ini").c_str(), 1);
    EXPECT_FALSE(RegistryReadLocalMachine("Software\\Norvanta\\Setting", "KSOpenAPIPath", &value));
}

}  // namespace
