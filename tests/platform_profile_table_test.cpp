// One table of INI-profile and registry cases, run on Linux against the
// library's own emulation and on Windows against the system's profile
// functions and registry. Windows is the reference: a case that fails only
// on Linux shows where the emulation differs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_env.h"
#include "support/test_os.h"

namespace {

using namespace sga::platform;

// Runs INI-profile and registry reads and writes from tables and compares each result with the one
// listed beside it. The fixture turns a row's bytes into a file of its own, and the row's section,
// key and default go to IniReadString or IniReadInt along with that file's path. The write test
// goes the other way: it changes a file through IniWriteString, then checks it both by reading
// keys back and by looking at the raw bytes. Registry rows are stored, read through
// RegistryReadLocalMachine and removed again before the next row runs.
struct ReadCase {
    const char* name;
    const char* file;  // the INI file's bytes
    const char* section;
    const char* key;
    const char* defaultValue;
    // Counts the terminating NUL, so one character less than this comes back: size 4 turns
    // "abcdef" into "abc", and size 5 turns the default "fallback" into "fall".
    std::size_t bufferSize;
    const char* expected;
};

// An empty value and a missing key differ here: "k=" reads as "", while only an absent key,
// section or file gives the default. Blanks are trimmed outside the quotes but kept inside them,
// so "quoted " keeps its last blank. With two equal sections the search ends at the first: b
// stands only under the second, [s], so the read gives "d".
const ReadCase kReads[] = {
    {"section and key without regard to case", "[OpenApiURL]\nsignUrl=/s\n", "openapiurl", "SIGNURL", "d", 64, "/s"},
    {"first of two equal keys", "[S]\nk=1\nK=2\n", "S", "k", "d", 64, "1"},
    {"only the first of two equal sections", "[S]\na=1\n[s]\nb=2\n", "S", "b", "d", 64, "d"},
    {"blanks around key and value", "[S]\n  k \t=  v v \t\n", "S", "k", "d", 64, "v v"},
    {"blanks around the section name", "[ S ]\nk=v\n", "S", "k", "d", 64, "v"},
    {"double quotes around the value", "[S]\nk=\"quoted \"\n", "S", "k", "d", 64, "quoted "},
    {"single quotes around the value", "[S]\nk='single'\n", "S", "k", "d", 64, "single"},
    {"a quote on one side only", "[S]\nk=\"open\n", "S", "k", "d", 64, "\"open"},
    {"an equals sign in the value", "[S]\nk=a=b\n", "S", "k", "d", 64, "a=b"},
    {"empty value", "[S]\nk=\n", "S", "k", "d", 64, ""},
    {"a commented-out key", "[S]\n;k=1\n", "S", "k", "d", 64, "d"},
    {"a line without an equals sign", "[S]\nk\n", "S", "k", "d", 64, "d"},
    {"CR LF line ends", "[S]\r\nk=v\r\nj=w\r\n", "S", "j", "d", 64, "w"},
    {"value cut to the buffer", "[S]\nk=abcdef\n", "S", "k", "d", 4, "abc"},
    {"missing key gives the default", "[S]\nk=v\n", "S", "other", "fallback", 64, "fallback"},
    {"missing section gives the default", "[S]\nk=v\n", "T", "k", "fallback", 64, "fallback"},
    {"default loses its trailing blanks", "[S]\n", "S", "k", "fallback  ", 64, "fallback"},
    {"default cut to the buffer", "[S]\n", "S", "k", "fallback", 5, "fall"},
    {"value bytes of code page 936", "[S]\nk=\xBA\xCF\xCD\xAC\n", "S", "k", "d", 64, "\xBA\xCF\xCD\xAC"},
};

struct IntCase {
    const char* name;
    // Null and "" both lead to the default for integers, unlike text without digits, which gives
    // 0.
    const char* value;  // the text after "k=", or null for no key
    int defaultValue;
    int expected;
};

// The wrap-around rows keep the low 32 bits: 99999999999 is 23 * 4294967296 + 1215752191, so
// 1215752191 is left, and the negative row mirrors it.
const IntCase kInts[] = {
    {"plain number", "42", 7, 42},
    {"leading digits", "12abc", 7, 12},
    {"negative number", "-5", 7, -5},
    {"blanks before the number", "   8", 7, 8},
    {"text without digits", "abc", 7, 0},
    {"empty value", "", 7, 7},
    {"missing key", nullptr, 7, 7},
    {"hexadecimal with 0x", "0x10", 7, 16},
    {"binary prefix", "0b101", 7, 5},
    {"octal prefix", "0o17", 7, 15},
    {"a sign alone", "-", 7, 0},
    {"beyond 32 bits wraps around", "99999999999", 7, 1215752191},
    {"negative beyond 32 bits wraps around", "-99999999999", 7, -1215752191},
};

struct RegistryCase {
    const char* name;
    const char* storedKey;
    const char* storedName;
    const char* storedValue;
    const char* readKey;
    const char* readName;
    // When false, the row's expected text is not compared; only the return value counts.
    bool found;
    const char* expected;
};

// The stored and the read names are separate columns so that a row can ask for something other
// than what it stored. The parent-key row shows that the whole key path must match, not just its
// beginning.
const RegistryCase kRegistry[] = {
    {"value as stored", "Software\\Norvanta\\Setting", "KSOpenAPIPath", "C:\\conf\\a.ini", "Software\\Norvanta\\Setting",
     "KSOpenAPIPath", true, "C:\\conf\\a.ini"},
    {"key path and value name without regard to case", "Software\\Norvanta\\Setting", "KSOpenAPIPath", "x",
     "SOFTWARE\\norvanta\\SETTING", "ksopenapipath", true, "x"},
    {"empty value", "Software\\Norvanta\\Setting", "KSOpenAPIPath", "", "Software\\Norvanta\\Setting",
     "KSOpenAPIPath", true, ""},
    {"value bytes of code page 936", "Software\\Norvanta\\Setting", "KSOpenAPIPath", "C:\\\xBA\xCF\xCD\xAC.ini",
     "Software\\Norvanta\\Setting", "KSOpenAPIPath", true, "C:\\\xBA\xCF\xCD\xAC.ini"},
    {"missing value", "Software\\Norvanta\\Setting", "KSOpenAPIPath", "x", "Software\\Norvanta\\Setting", "Other",
     false, ""},
    {"missing key", "Software\\Norvanta\\Setting", "KSOpenAPIPath", "x", "Software\\Norvanta\\Elsewhere",
     "KSOpenAPIPath", false, ""},
    {"parent key holds no value", "Software\\Norvanta\\Setting", "KSOpenAPIPath", "x", "Software\\Norvanta",
     "KSOpenAPIPath", false, ""},
};

class ProfileTable : public ::testing::Test {
protected:
    // A file of its own for every case: the profile functions may keep a
    // file they have read in memory.
    std::string Ini(const std::string& bytes) { return env_.WriteFile("case" + std::to_string(++files_) + ".ini", bytes); }
    // Raised before use, so the first file is case1.ini. GoogleTest builds a new fixture for each
    // test, so the count starts over in each.
    int files_ = 0;
    sgatest::TestEnvironment env_;
};

TEST_F(ProfileTable, Reads) {
    for (const ReadCase& c : kReads) {
        const std::string path = Ini(c.file);
        // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the row's
        // name tells which one it was.
        EXPECT_EQ(IniReadString(c.section, c.key, c.defaultValue, c.bufferSize, path), c.expected) << c.name;
    }
    EXPECT_EQ(IniReadString("S", "k", "fallback", 64, env_.Root() + "missing.ini"), "fallback") << "missing file";
}

TEST_F(ProfileTable, IntegerReads) {
    for (const IntCase& c : kInts) {
        // The null row still writes section [S], but with key j, so the read finds the section and
        // misses only the key.
        const std::string path = Ini(c.value != nullptr ? std::string("[S]\nk=") + c.value + "\n" : "[S]\nj=1\n");
        EXPECT_EQ(IniReadInt("S", "k", c.defaultValue, path), c.expected) << c.name;
    }
}

TEST_F(ProfileTable, WritesReadBack) {
    // A new file: section and key are created.
    const std::string fresh = env_.Root() + "fresh.ini";
    ASSERT_TRUE(IniWriteString("OpenApiURL", "Host", "10.0.0.5", fresh));
    EXPECT_EQ(IniReadString("OpenApiURL", "Host", "", 64, fresh), "10.0.0.5");
    // The raw bytes pin down the layout of a new file: CR LF line ends, no blanks around the
    // equals sign and no blank line at the end.
    EXPECT_EQ(sgatest::TestEnvironment::ReadFile(fresh), "[OpenApiURL]\r\nHost=10.0.0.5\r\n");

    // An existing key, matched without regard to case, is replaced; the
    // rest of the file stays readable as it was.
    const std::string path = Ini("; settings\n[OpenApiURL]\nsignUrl=/old\nPort=80\n[Other]\nHost=keep\n");
    ASSERT_TRUE(IniWriteString("openapiurl", "SignUrl", "/new", path));
    // Reading trims blanks and strips a pair of quotes, so the checks below expect "padded" and
    // "q" for these two values.
    ASSERT_TRUE(IniWriteString("OpenApiURL", "Added", " padded ", path));
    ASSERT_TRUE(IniWriteString("OpenApiURL", "Quoted", "\"q\"", path));
    EXPECT_EQ(IniReadString("OpenApiURL", "signUrl", "", 64, path), "/new");
    EXPECT_EQ(IniReadString("OpenApiURL", "Port", "", 64, path), "80");
    EXPECT_EQ(IniReadString("Other", "Host", "", 64, path), "keep");
    EXPECT_EQ(IniReadString("OpenApiURL", "Added", "", 64, path), "padded");
    EXPECT_EQ(IniReadString("OpenApiURL", "Quoted", "", 64, path), "q");
    const std::string content = sgatest::TestEnvironment::ReadFile(path);
    EXPECT_NE(content.find("; settings"), std::string::npos) << content;
    // Reading the key back could not tell a replaced line from a second one added above the old;
    // the absence of "/old" does.
    EXPECT_EQ(content.find("/old"), std::string::npos) << content;

    // Text that would add lines of its own is refused on both systems.
    const std::string before = sgatest::TestEnvironment::ReadFile(path);
    EXPECT_FALSE(IniWriteString("OpenApiURL", "Host", "a\r\n[Planted]\r\nk=v", path));
    // Written out, this would be the line "a=b=v", which reads back as key a with the value "b=v",
    // not as the key asked for.
    EXPECT_FALSE(IniWriteString("OpenApiURL", "a=b", "v", path));
    EXPECT_EQ(sgatest::TestEnvironment::ReadFile(path), before);
}

TEST_F(ProfileTable, RegistryReads) {
    for (const RegistryCase& c : kRegistry) {
        sgatest::SetRegistryValue(env_.RegistryPath(), c.storedKey, c.storedName, c.storedValue);
        // Declared inside the loop, so no row can pass on text left by the row before.
        std::string value;
        EXPECT_EQ(RegistryReadLocalMachine(c.readKey, c.readName, &value), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(value, c.expected) << c.name;
        }
        // The rows all store under the same key and name; without the removal, a store that failed
        // would be hidden by the value of an earlier row.
        sgatest::RemoveRegistryKey(env_.RegistryPath(), c.storedKey);
    }
}

}  // namespace
