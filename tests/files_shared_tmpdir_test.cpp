// A temporary folder that other users can write (TMPDIR=/tmp, say): the
// library keeps its files in a private folder sga-<uid>/ under it, never
// reads what others planted there and never writes through their links.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "sga.h"
#include "support/loopback_server.h"
#include "support/session_fixture.h"
#include "support/test_env.h"
#include "support/wait.h"

using namespace std::chrono_literals;
using sgatest::Answer;
using sgatest::CallbackRecorder;
using sgatest::TestEnvironment;

namespace {

// The owner of everything planted when the suite runs as root ("nobody").
constexpr uid_t kOtherUser = 65534;

std::string HourlyLogName(std::time_t at) {
    std::tm local{};
    localtime_r(&at, &local);
    char name[64];
    std::snprintf(name, sizeof name, "ksopenapilog_%04d%02d%02d%02d.log", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour);
    return name;
}

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class SharedTmpdir : public ::testing::Test {
protected:
    void SetUp() override {
        // The usual mask, under which a file created without a mode of its
        // own would be readable by everyone.
        umask(022);
        shared_ = env_.Root() + "shared/";
        ASSERT_EQ(mkdir(shared_.c_str(), 0700), 0);
        ASSERT_EQ(chmod(shared_.c_str(), 01777), 0);  // as /tmp is
        ASSERT_EQ(setenv("TMPDIR", shared_.c_str(), 1), 0);
        own_ = shared_ + "sga-" + std::to_string(geteuid()) + "/";
        // Logins with no login URL go to the built-in server, whose name
        // does not resolve (and fails fast).
        setenv("SGA_BUILTIN_SERVER_HOST", "builtin.invalid", 1);
        setenv("RES_OPTIONS", "timeout:1 attempts:1", 1);

        victim_ = env_.WriteFile("victim.txt", "the victim's own lines\n");
        Plant("KsOpenApi.ini", "[OpenApiURL]\r\nLoginUrl=" + planted_.Url(sgatest::kLoginPath) + "\r\n");
        // Links named like the files the library writes, this hour's log and
        // the next one's (should the hour turn meanwhile) among them.
        const std::time_t now = std::time(nullptr);
        for (const std::string& name : {HourlyLogName(now), HourlyLogName(now + 3600), std::string("curlpost.cookie")}) {
            PlantLink(name);
        }
    }

    // Files of another user where the suite runs as root; as any other user
    // they are ours, which does not change what the library may do with them.
    void Plant(const std::string& name, const std::string& bytes) {
        const std::string path = env_.WriteFile("shared/" + name, bytes);
        if (geteuid() == 0) {
            ASSERT_EQ(lchown(path.c_str(), kOtherUser, kOtherUser), 0);
        }
        planted_names_.push_back(name);
    }
    void PlantLink(const std::string& name) {
        const std::string path = shared_ + name;
        ASSERT_EQ(symlink(victim_.c_str(), path.c_str()), 0);
        if (geteuid() == 0) {
            ASSERT_EQ(lchown(path.c_str(), kOtherUser, kOtherUser), 0);
        }
        planted_names_.push_back(name);
        links_.push_back(path);
    }

    TestEnvironment env_;
    sgatest::LoopbackServer server_;   // the servers the application names
    sgatest::LoopbackServer planted_;  // the planted INI's login server: must receive nothing
    std::string shared_;
    std::string own_;
    std::string victim_;
    std::vector<std::string> planted_names_;
    std::vector<std::string> links_;
};

TEST_F(SharedTmpdir, PlantedFilesAreIgnoredAndTheLibraryWorksFromItsPrivateFolder) {
    if (geteuid() != 0) std::printf("not root: the planted files belong to this user\n");
    int id = 0;
    ASSERT_EQ(SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0), 0);
    ASSERT_TRUE(sgatest::PointAt(server_, sgatest::kInitUrl | sgatest::kHostPort));
    auto& recorder = CallbackRecorder::Instance();

    // Discovery writes the INI file; its answer sets a cookie.
    Answer discovery = Answer::Ok("{\"signUrl\":\"/s\"}");
    discovery.headers.push_back({"Set-Cookie", "sid=abc; Path=/"});
    server_.Enqueue(discovery);
    ASSERT_EQ(SGA_Init(u"proj", u"secret"), 0);
    ASSERT_TRUE(recorder.WaitForCount(1, 10s));

    // No login URL was read, so the login goes to the built-in server and
    // fails there; its failure is logged.
    ASSERT_EQ(SGA_Login(u"user", u"password", 0), 0);
    ASSERT_TRUE(recorder.WaitForCount(2, 20s));
    EXPECT_EQ(recorder.Events()[1].event, 2);
    EXPECT_EQ(recorder.Events()[1].code, 6);

    // A refused document: a log line and a cache copy, of a file anyone may read.
    const std::string empty = env_.WriteFile("empty.pdf", "");
    ASSERT_EQ(chmod(empty.c_str(), 0644), 0);
    const std::u16string widePath(empty.begin(), empty.end());
    EXPECT_EQ(SGA_SendFile(u"doc", widePath.c_str(), 1, 0, u""), SGA_FILE_EMPTY);

    EXPECT_EQ(planted_.RequestCount(), 0u);
    EXPECT_EQ(TestEnvironment::ReadFile(victim_), "the victim's own lines\n");
    for (const std::string& link : links_) {
        std::error_code ec;
        EXPECT_EQ(std::filesystem::read_symlink(link, ec).string(), victim_) << link;
    }
    std::vector<std::string> expectedShared = planted_names_;
    expectedShared.push_back("sga-" + std::to_string(geteuid()));
    std::sort(expectedShared.begin(), expectedShared.end());
    EXPECT_EQ(Entries(shared_), expectedShared);

    // The private folder holds every file the library made, each the user's alone.
    struct stat st {};
    ASSERT_EQ(lstat(own_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(sgatest::WaitUntil([&] { return lstat((own_ + "curlpost.cookie").c_str(), &st) == 0; }, 10s));
    // The transfer logs the failure's URL after the callback has returned.
    const std::string loginUrl = "http://builtin.invalid:82/ksoauth2/authorize!login";
    const auto logs = [&] {
        std::string all;
        for (const std::string& name : Entries(own_)) {
            if (name.rfind("ksopenapilog_", 0) == 0) all += TestEnvironment::ReadFile(own_ + name);
        }
        return all;
    };
    EXPECT_TRUE(sgatest::WaitUntil([&] { return logs().find(loginUrl) != std::string::npos; }, 10s)) << logs();
    const std::vector<std::string> made = Entries(own_);
    for (const char* prefix : {"KsOpenApi.ini", "curlpost.cookie", "ksopenapilog_", "cache_"}) {
        EXPECT_TRUE(std::any_of(made.begin(), made.end(), [&](const std::string& n) { return n.rfind(prefix, 0) == 0; }))
            << prefix << " missing from " << own_;
    }
    for (const std::string& name : made) {
        ASSERT_EQ(lstat((own_ + name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
    }
    EXPECT_NE(TestEnvironment::ReadFile(own_ + "KsOpenApi.ini").find("signUrl=/s"), std::string::npos);
    EXPECT_NE(TestEnvironment::ReadFile(own_ + "curlpost.cookie").find("sid\tabc"), std::string::npos);
}

}  // namespace
