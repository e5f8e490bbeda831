// Files by ANSI and UTF-16 path, copying without overwriting and replacing a
// file whole.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

using namespace sga::platform;

class PlatformFiles : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("SGA_ANSI_CODEPAGE");
        char pattern[] = "/tmp/sga-platform-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        if (!dir_.empty()) {
            std::string cmd = "rm -rf '" + dir_ + "'";
            ASSERT_EQ(std::system(cmd.c_str()), 0);
        }
    }
    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        DIR* d = opendir(dir_.c_str());
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
        return names;
    }
    std::u16string Wide(const std::string& utf8Name) const { return Utf8ToWide(dir_ + "/" + utf8Name); }

    std::string dir_;
};

TEST_F(PlatformFiles, AnsiPathOpensTheFileOfTheChineseName) {
    const std::string utf8Path = dir_ + "/\xE5\x90\x88\xE5\x90\x8C.pdf";  // 合同.pdf in UTF-8
    const std::string ansiPath = dir_ + "/\xBA\xCF\xCD\xAC.pdf";          // the same in CP936
    EXPECT_EQ(NativePathFromAnsi(ansiPath), utf8Path);
    EXPECT_FALSE(PathExistsAnsi(ansiPath));

    FILE* f = OpenFileAnsi(ansiPath, "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("content", f);
    std::fclose(f);
    EXPECT_EQ(Read(utf8Path), "content");
    EXPECT_TRUE(PathExistsAnsi(ansiPath));

    FILE* g = OpenFileWide(Utf8ToWide(utf8Path), "rb");
    ASSERT_NE(g, nullptr);
    char buf[16] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, g), 7u);
    std::fclose(g);
    EXPECT_EQ(OpenFileAnsi(dir_ + "/missing", "rb"), nullptr);
}

TEST_F(PlatformFiles, CopyCreatesAnExactCopy) {
    std::string bytes;
    for (int i = 0; i < 300000; ++i) bytes.push_back(static_cast<char>(i * 7));
    Write(dir_ + "/src.bin", bytes);
    ASSERT_TRUE(CopyFileNoOverwrite(Wide("src.bin"), Wide("\xE5\x90\x88.bin")));
    EXPECT_EQ(Read(dir_ + "/\xE5\x90\x88.bin"), bytes);
}

TEST_F(PlatformFiles, CopyFailsAndKeepsAnExistingTarget) {
    Write(dir_ + "/src.txt", "new");
    Write(dir_ + "/dst.txt", "old");
    EXPECT_FALSE(CopyFileNoOverwrite(Wide("src.txt"), Wide("dst.txt")));
    EXPECT_EQ(Read(dir_ + "/dst.txt"), "old");
}

TEST_F(PlatformFiles, CopyOfAMissingOrUnreadableSourceLeavesNoTarget) {
    EXPECT_FALSE(CopyFileNoOverwrite(Wide("missing"), Wide("dst1")));
    // A folder opens but cannot be read as a file.
    ASSERT_EQ(mkdir((dir_ + "/folder").c_str(), 0700), 0);
    EXPECT_FALSE(CopyFileNoOverwrite(Wide("folder"), Wide("dst2")));
    EXPECT_EQ(Entries(), std::vector<std::string>{"folder"});
}

TEST_F(PlatformFiles, ReplaceWritesTheWholeFileAndLeavesNoTemporary) {
    const std::string path = dir_ + "/settings.ini";
    ASSERT_TRUE(ReplaceFileContents(path, "first"));
    EXPECT_EQ(Read(path), "first");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(ReplaceFileContents(path, std::string("sec\0ond", 7)));
    EXPECT_EQ(Read(path), std::string("sec\0ond", 7));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Entries(), std::vector<std::string>{"settings.ini"});
}

TEST_F(PlatformFiles, ReplaceFailsOnAFolderAndCleansUp) {
    ASSERT_EQ(mkdir((dir_ + "/folder.ini").c_str(), 0700), 0);
    EXPECT_FALSE(ReplaceFileContents(dir_ + "/folder.ini", "x"));
    EXPECT_FALSE(ReplaceFileContents(dir_ + "/no-such-dir/file.ini", "x"));
    EXPECT_EQ(Entries(), std::vector<std::string>{"folder.ini"});
}

}  // namespace
