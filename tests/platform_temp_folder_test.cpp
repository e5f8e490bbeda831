// The current user's temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace {

using namespace sga::platform;

// Checks which folder TempFolderWide picks from TMPDIR, and when the per-user folder that
// PrivateTempFolderUnder makes is accepted or refused. SetUp gives each test a new base directory
// under /tmp and derives from it the path of the private folder; TearDown removes the whole tree.
// The tests shape that tree with chosen modes, owners and file types, call one of the two
// functions, and look at the disk with lstat. An empty string means that no folder is usable.
// TMPDIR belongs to the whole process, so each test that calls TempFolderWide sets or clears it
// first.
class PlatformTempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X's in place; base_ is copied only after
        // that.
        char pattern[] = "/tmp/sga-platform-temp-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base_ = pattern;
        own_ = base_ + "/sga-" + std::to_string(geteuid());
    }
    void TearDown() override {
        const std::string cmd = "rm -rf '" + base_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string base_;
    std::string own_;  // the folder PrivateTempFolderUnder(base_) uses
};

TEST_F(PlatformTempFolder, TmpdirIsUsedWithATrailingSlash) {
    setenv("TMPDIR", base_.c_str(), 1);
    EXPECT_EQ(TempFolderWide(), Utf8ToWide(base_ + "/"));
    // With or without a slash in TMPDIR, the result ends in exactly one.
    setenv("TMPDIR", (base_ + "/").c_str(), 1);
    EXPECT_EQ(TempFolderWide(), Utf8ToWide(base_ + "/"));
    struct stat st {};
    EXPECT_NE(lstat(own_.c_str(), &st), 0);  // a private TMPDIR needs no folder inside
}

// A TMPDIR others could plant files in is used through the private folder
// under it, and only where nobody but the user and root can swap that
// folder for another.
TEST_F(PlatformTempFolder, SharedTmpdirIsUsedThroughThePrivateFolderUnderIt) {
    struct Case {
        const char* name;
        mode_t mode;
        uid_t owner;  // 0: this user
        bool privateFolder;  // false: no folder at all
    };
    // The sticky bit decides the first four rows: with it, others may add entries but not rename
    // or delete this user's folder. It does not bind the directory's owner, so a directory of
    // another user is refused even when sticky.
    const Case cases[] = {
        {"sticky, writable by all, as /tmp", 01777, 0, true},
        {"sticky, writable by the group", 01770, 0, true},
        {"writable by all, not sticky", 0777, 0, false},
        {"writable by the group, not sticky", 0775, 0, false},
        {"another user's, sticky and writable by all", 01777, 65534, false},
        {"another user's, writable by nobody else", 0755, 65534, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the rows with a foreign owner are passed over; the others still run without root.
        if (c.owner != 0 && geteuid() != 0) {
            std::printf("skipped \"%s\": needs root to give a folder to another user\n", c.name);
            continue;
        }
        const std::string dir = base_ + "/shared";
        // Clears the previous row's directory with any private folder in it, so that mkdir
        // succeeds and lstat sees only what this row led to.
        ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        // mkdir's mode is cut by the umask, chmod's is not: under umask 022, a mode of 0777 passed
        // to mkdir would end up as 0755.
        ASSERT_EQ(chmod(dir.c_str(), c.mode), 0);
        if (c.owner != 0) {
            ASSERT_EQ(chown(dir.c_str(), c.owner, c.owner), 0);
        }
        setenv("TMPDIR", dir.c_str(), 1);
        const std::string own = dir + "/sga-" + std::to_string(geteuid());
        EXPECT_EQ(TempFolderWide(), c.privateFolder ? Utf8ToWide(own + "/") : u"");
        struct stat st {};
        if (c.privateFolder) {
            ASSERT_EQ(lstat(own.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        } else {
            EXPECT_NE(lstat(own.c_str(), &st), 0);  // nothing is made there
        }
    }
}

TEST_F(PlatformTempFolder, TmpdirThatIsNoFolderGivesNone) {
    const std::string file = base_ + "/plain-file";
    ASSERT_EQ(std::system(("touch '" + file + "'").c_str()), 0);
    setenv("TMPDIR", file.c_str(), 1);
    EXPECT_EQ(TempFolderWide(), u"");
    setenv("TMPDIR", (base_ + "/missing").c_str(), 1);
    EXPECT_EQ(TempFolderWide(), u"");
}

TEST_F(PlatformTempFolder, DefaultIsAPrivateFolderUnderTmp) {
    unsetenv("TMPDIR");
    const std::string expected = "/tmp/sga-" + std::to_string(geteuid()) + "/";
    ASSERT_EQ(TempFolderWide(), Utf8ToWide(expected));
    struct stat st {};
    ASSERT_EQ(lstat(expected.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    // This folder lies outside base_, so TearDown leaves it and a later run finds it in place. The
    // mask tests only the write bits of group and others: 0755 would pass, 0775 would not.
    EXPECT_EQ(st.st_mode & 0022, 0u);
    // An empty TMPDIR counts as unset.
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(TempFolderWide(), Utf8ToWide(expected));
}

TEST_F(PlatformTempFolder, PrivateFolderIsCreatedWithMode0700) {
    EXPECT_EQ(PrivateTempFolderUnder(base_), Utf8ToWide(own_ + "/"));
    struct stat st {};
    ASSERT_EQ(lstat(own_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // An existing private folder is used as it is.
    EXPECT_EQ(PrivateTempFolderUnder(base_), Utf8ToWide(own_ + "/"));
}

TEST_F(PlatformTempFolder, PrivateFolderOthersCouldTamperWithIsRefused) {
    struct Case {
        const char* name;
        const char* setup;  // shell commands run with $D set to the folder
    };
    const Case cases[] = {
        {"writable by others", "mkdir -m 0707 \"$D\" && chmod 0707 \"$D\""},
        {"writable by group", "mkdir -m 0770 \"$D\" && chmod 0770 \"$D\""},
        {"a plain file", "touch \"$D\""},
        {"a link to a private folder", "mkdir -m 0700 \"$D.real\" && ln -s \"$D.real\" \"$D\""},
    };
    for (const Case& c : cases) {
        // Both the folder and its ".real" twin are removed first, since either may remain from the
        // row before. The setup commands come last and are joined by &&, so their failure becomes
        // the exit status checked below.
        const std::string cmd = "rm -rf \"" + own_ + "\" \"" + own_ + ".real\"; D='" + own_ + "'; " + c.setup;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << c.name;
        EXPECT_EQ(PrivateTempFolderUnder(base_), u"") << c.name;
    }
}

TEST_F(PlatformTempFolder, PrivateFolderOwnedBySomeoneElseIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    // The mode is the accepted 0700, which leaves the foreign owner as the only ground for
    // refusal.
    ASSERT_EQ(mkdir(own_.c_str(), 0700), 0);
    ASSERT_EQ(chown(own_.c_str(), 65534, 65534), 0);
    EXPECT_EQ(PrivateTempFolderUnder(base_), u"");
}

}  // namespace
