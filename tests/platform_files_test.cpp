// Files by ANSI and UTF-16 path, copying without overwriting, replacing a
// file whole and opening the library's own files without following links.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace {

using namespace sga::platform;

// Exercises the file functions inside a temporary folder made anew for each test and removed
// afterwards. Tests prepare files with plain streams and POSIX calls, run the platform function,
// then inspect bytes, mode bits and the folder listing independently of the code under test. The
// listing matters as much as the return value, because a failed copy or replacement must leave
// neither a partial target nor a temporary file. ANSI paths are read as CP936 because the setup
// clears the code page variable.
class PlatformFiles : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("SGA_ANSI_CODEPAGE");
        char pattern[] = "/tmp/sga-platform-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // TearDown runs even after a fatal failure in SetUp, when no folder name was stored yet.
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
    // Returns names in the order readdir gives them, which is unspecified, so a caller expecting
    // several names has to sort them first.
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
    // Takes the name as UTF-8, unlike the ANSI functions, which expect CP936 bytes.
    std::u16string Wide(const std::string& utf8Name) const { return Utf8ToWide(dir_ + "/" + utf8Name); }

    std::string dir_;
};

TEST_F(PlatformFiles, AnsiPathOpensTheFileOfTheChineseName) {
    const std::string utf8Path = dir_ + "/\xE5\x90\x88\xE5\x90\x8C.pdf";  // 合同.pdf in UTF-8
    const std::string ansiPath = dir_ + "/\xBA\xCF\xCD\xAC.pdf";          // the same in CP936
    EXPECT_EQ(NativePathFromAnsi(ansiPath), utf8Path);
    // The path converts although no file exists yet, and this shows that the later positive check
    // is due to the file created below.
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
    // Up to 16 bytes are requested and 7 arrive, the length of "content", so the file holds
    // nothing more.
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, g), 7u);
    std::fclose(g);
    EXPECT_EQ(OpenFileAnsi(dir_ + "/missing", "rb"), nullptr);
}

TEST_F(PlatformFiles, CopyCreatesAnExactCopy) {
    std::string bytes;
    // The cast keeps the low byte of i * 7. As 7 and 256 share no factor, all 256 byte values
    // occur in each run of 256, NUL and line ends included.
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
    // The folder made above is the sole entry, so neither dst1 nor dst2 was left behind.
    EXPECT_EQ(Entries(), std::vector<std::string>{"folder"});
}

TEST_F(PlatformFiles, ReplaceWritesTheWholeFileAndLeavesNoTemporary) {
    const std::string path = dir_ + "/settings.ini";
    ASSERT_TRUE(ReplaceFileContents(path, "first"));
    EXPECT_EQ(Read(path), "first");
    // 0640 differs from the 0600 a new file gets, so the check below proves that the old file's
    // mode was carried over.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    // The length of 7 keeps the NUL inside the text, which shows that the contents are not cut
    // there.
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
    // Here the parent folder is missing, whereas the call above fails because the target itself is
    // a folder.
    EXPECT_FALSE(ReplaceFileContents(dir_ + "/no-such-dir/file.ini", "x"));
    EXPECT_EQ(Entries(), std::vector<std::string>{"folder.ini"});
}

TEST_F(PlatformFiles, NewFilesAreTheUsersAloneWhateverTheMask) {
    // A zero mask removes no permission bits, so the 0600 found below has to come from the
    // functions themselves.
    umask(0);
    const std::string log = dir_ + "/a.log";
    FILE* f = OpenPrivateFile(Wide("a.log"), PrivateFileStart::Append);
    ASSERT_NE(f, nullptr);
    std::fputs("one", f);
    std::fclose(f);
    Write(dir_ + "/src.pdf", "doc");
    // The source is readable by others, so a copy that took over its mode would fail the check.
    ASSERT_EQ(chmod((dir_ + "/src.pdf").c_str(), 0644), 0);
    ASSERT_TRUE(CopyFileNoOverwrite(Wide("src.pdf"), Wide("copy.pdf")));
    ASSERT_TRUE(ReplaceFileContents(dir_ + "/durable.ini", "x"));
    ASSERT_TRUE(ReplaceFileContents(dir_ + "/quick.cookie", "y", false));
    EXPECT_EQ(Read(dir_ + "/quick.cookie"), "y");
    for (const char* name : {"a.log", "copy.pdf", "durable.ini", "quick.cookie"}) {
        struct stat st {};
        // lstat examines the entry itself, and the mask 07777 also catches set-user-ID,
        // set-group-ID and sticky bits.
        ASSERT_EQ(lstat((dir_ + "/" + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
    }
}

TEST_F(PlatformFiles, PrivateFileAppendsAtTheEndOrStartsEmpty) {
    Write(dir_ + "/a.log", "old ");
    FILE* f = OpenPrivateFile(Wide("a.log"), PrivateFileStart::Append);
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_SET);  // writes still go to the end
    std::fputs("new", f);
    std::fclose(f);
    EXPECT_EQ(Read(dir_ + "/a.log"), "old new");
    // The new text is shorter than the old on purpose: without emptying, "only" written over "old
    // new" would read back as "onlynew".
    f = OpenPrivateFile(Wide("a.log"), PrivateFileStart::Empty);
    ASSERT_NE(f, nullptr);
    std::fputs("only", f);
    std::fclose(f);
    EXPECT_EQ(Read(dir_ + "/a.log"), "only");
}

// Whatever else stands under a file's name is neither written, emptied,
// replaced nor followed, and nothing waits on a pipe.
TEST_F(PlatformFiles, NothingButARegularFileIsWritten) {
    const std::string victim = dir_ + "/victim";
    const std::string missing = dir_ + "/missing-target";
    const std::string source = dir_ + "/source";
    const std::string name = dir_ + "/f";
    Write(source, "source");
    // Reports whether an open succeeded and closes the stream, so that no handle stays open into
    // the next combination.
    const auto opened = [](FILE* f) {
        if (f != nullptr) std::fclose(f);
        return f != nullptr;
    };
    // All four uses aim at the same name f, and each must return false for each of the five kinds
    // below.
    const std::pair<const char*, std::function<bool()>> uses[] = {
        {"append", [&] { return opened(OpenPrivateFile(Wide("f"), PrivateFileStart::Append)); }},
        {"empty", [&] { return opened(OpenPrivateFile(Wide("f"), PrivateFileStart::Empty)); }},
        {"replace", [&] { return ReplaceFileContents(name, "new"); }},
        {"copy to", [&] { return CopyFileNoOverwrite(Wide("source"), Wide("f")); }},
    };
    enum Kind { kLinkToFile, kDanglingLink, kPipe, kPipeWithReader, kFolder };
    const char* const kindNames[] = {"link to a file", "dangling link", "pipe", "pipe with a reader", "folder"};
    for (const Kind kind : {kLinkToFile, kDanglingLink, kPipe, kPipeWithReader, kFolder}) {
        for (const auto& use : uses) {
            SCOPED_TRACE(std::string(use.first) + " on a " + kindNames[kind]);
            // Removing a link this way deletes the link and not its target. The missing target is
            // cleared too, so a file created through the dangling link in one round cannot disturb
            // the next.
            ASSERT_EQ(std::system(("rm -rf '" + name + "' '" + missing + "'").c_str()), 0);
            // The victim is rewritten for each round, so damage is reported against the use that
            // caused it.
            Write(victim, "victim");
            int reader = -1;
            const int made = kind == kLinkToFile     ? symlink(victim.c_str(), name.c_str())
                             : kind == kDanglingLink ? symlink(missing.c_str(), name.c_str())
                             : kind == kFolder       ? mkdir(name.c_str(), 0700)
                                                     : mkfifo(name.c_str(), 0600);
            ASSERT_EQ(made, 0);
            // O_NONBLOCK lets this open return without a writer. With a reader present, a
            // nonblocking open for writing succeeds instead of failing with ENXIO, so refusing
            // this pipe takes more than relying on an open error.
            if (kind == kPipeWithReader) reader = open(name.c_str(), O_RDONLY | O_NONBLOCK);

            EXPECT_FALSE(use.second());
            if (reader >= 0) close(reader);
            EXPECT_EQ(Read(victim), "victim");
            struct stat st {};
            // Had the dangling link been followed by a creating open, its target would exist now.
            EXPECT_NE(lstat(missing.c_str(), &st), 0);
            ASSERT_EQ(lstat(name.c_str(), &st), 0);
            // The entry must still be what was set up, which rules out a regular file having been
            // renamed over it.
            const bool sameKind = kind == kFolder                           ? S_ISDIR(st.st_mode)
                                  : kind == kPipe || kind == kPipeWithReader ? S_ISFIFO(st.st_mode)
                                                                             : S_ISLNK(st.st_mode);
            EXPECT_TRUE(sameKind);
        }
    }
    // No temporary file was left behind.
    std::vector<std::string> names = Entries();
    std::sort(names.begin(), names.end());
    // The f that remains is the folder from the last round.
    EXPECT_EQ(names, (std::vector<std::string>{"f", "source", "victim"}));
}

TEST_F(PlatformFiles, CopyOfAPipeFailsWithoutWaitingForAWriter) {
    ASSERT_EQ(mkfifo((dir_ + "/pipe").c_str(), 0600), 0);
    // A plain open of a pipe for reading blocks until a writer appears. None ever does here, so a
    // blocking open would hang the test.
    EXPECT_FALSE(CopyFileNoOverwrite(Wide("pipe"), Wide("copy")));
    struct stat st {};
    EXPECT_NE(lstat((dir_ + "/copy").c_str(), &st), 0);
}

}  // namespace
