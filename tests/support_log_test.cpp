// The hourly log file: its name, line bytes, level filter, size cap and the
// cases where writes are dropped.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#ifndef _WIN32
#include <sys/resource.h>  // file size limits and links: Linux-only cases below
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/log.h"
#include "support/test_os.h"

namespace fs = std::filesystem;

namespace {

const char kStampPattern[] = R"( \[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\]\r\n)";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string Utf8(const std::u16string& wide) { return sga::platform::WideToUtf8(wide); }
std::u16string Wide(const std::string& utf8) { return sga::platform::Utf8ToWide(utf8); }

std::string StampOf(const sga::platform::LocalTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

std::string HourlyPath(const std::string& folder, const sga::platform::LocalTime& t) {
    return Utf8(sga::CLog::HourlyFileName(Wide(folder), t.year, t.month, t.day, t.hour));
}

std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Every test starts with TMPDIR pointing at a fresh, empty folder of its own.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = sgatest::MakeTestRoot();
        dir_ = root_ + "tmp";
        folder_ = dir_ + root_.back();
        sgatest::UseLibraryTempFolder(folder_);
        ASSERT_EQ(Utf8(sga::platform::TempFolderWide()), folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    std::string PathOf(const std::string& name) const { return folder_ + name; }
    std::string root_;
    std::string dir_;
    std::string folder_;
};

TEST(LogFileName, HourlyNameInTheFolder) {
    EXPECT_EQ(sga::CLog::HourlyFileName(u"/tmp/x/", 2024, 3, 9, 15), u"/tmp/x/ksopenapilog_2024030915.log");
    EXPECT_EQ(sga::CLog::HourlyFileName(u"/t/", 2031, 12, 31, 0), u"/t/ksopenapilog_2031123100.log");
}

TEST_F(LogTest, LineBytesAndHourlyFile) {
    sga::CLog log;
    const auto before = sga::platform::NowLocal();
    log.OpenHourlyFile();
    ASSERT_TRUE(log.IsOpen());
    log.Write(1, "timeout");
    const auto after = sga::platform::NowLocal();
    log.Close();

    // The file is named after the hour of opening.
    const std::vector<std::string> files = FilesIn(dir_);
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0];
    EXPECT_TRUE(PathOf(name) == HourlyPath(folder_, before) || PathOf(name) == HourlyPath(folder_, after)) << name;

    const std::string content = ReadFile(PathOf(name));
    ASSERT_TRUE(std::regex_match(content, std::regex(std::string(R"(\[ERROR\] timeout)") + kStampPattern)))
        << content;
    // The time stamp is the local time of the write.
    const std::string stamp = content.substr(std::string("[ERROR] timeout [").size(), 19);
    EXPECT_GE(stamp, StampOf(before));
    EXPECT_LE(stamp, StampOf(after));
}

TEST_F(LogTest, OnlyLevelOneAndBelowIsWritten) {
    sga::CLog log;
    log.Open(Wide(PathOf("levels.log")));
    for (int level : {2, 3, 4, 100}) {
        log.Write(level, "dropped");
    }
    EXPECT_EQ(ReadFile(PathOf("levels.log")), "");
    log.Write(0, "zero");
    log.Write(-3, "negative");
    log.Write(1, "one");
    log.Close();
    const std::string content = ReadFile(PathOf("levels.log"));
    const std::string line = kStampPattern;
    EXPECT_TRUE(std::regex_match(content, std::regex(R"(\[ERROR\] zero)" + line + R"(\[ERROR\] negative)" + line +
                                                     R"(\[ERROR\] one)" + line)))
        << content;
}

TEST_F(LogTest, EveryLineFeedIsStoredAsCrLf) {
    struct Case {
        std::string message;
        std::string expectedStart;  // the bytes before the time stamp
    };
    const Case cases[] = {
        {"ends with a break\n", "[ERROR] ends with a break\r\n"},
        {"", "[ERROR] "},
        {"a\nb", "[ERROR] a\r\nb"},
        {"c\r\nd", "[ERROR] c\r\r\nd"},
        {"\xBA\xCF\xCD\xAC", "[ERROR] \xBA\xCF\xCD\xAC"},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string path = PathOf("case" + std::to_string(index++) + ".log");
        sga::CLog log;
        log.Open(Wide(path));
        log.Write(1, c.message);
        log.Close();
        const std::string content = ReadFile(path);
        ASSERT_GE(content.size(), c.expectedStart.size());
        EXPECT_EQ(content.substr(0, c.expectedStart.size()), c.expectedStart);
        EXPECT_TRUE(std::regex_match(content.substr(c.expectedStart.size()), std::regex(kStampPattern)))
            << content;
    }
}

TEST_F(LogTest, OpenAppendsToWhatIsThere) {
    const std::string path = PathOf("append.log");
    WriteFile(path, "old line\r\n");
    sga::CLog log;
    log.Open(Wide(path));
    EXPECT_EQ(log.CurrentSize(), 10u);
    log.Write(1, "first");
    log.Write(1, "second");
    log.Close();
    EXPECT_EQ(log.CurrentSize(), 0u);
    const std::string line = kStampPattern;
    EXPECT_TRUE(std::regex_match(ReadFile(path),
                                 std::regex("old line\r\n" + std::string(R"(\[ERROR\] first)") + line +
                                            R"(\[ERROR\] second)" + line)));
}

TEST_F(LogTest, FileAtTheCapIsKeptAndBeyondItEmptied) {
    const std::string path = PathOf("cap.log");
    WriteFile(path, std::string(sga::CLog::kDefaultSizeCap, '.'));
    sga::CLog log;
    log.Open(Wide(path));
    ASSERT_EQ(log.CurrentSize(), sga::CLog::kDefaultSizeCap);

    // Exactly at the cap: not emptied, the line is appended.
    log.Write(1, "kept");
    std::string content = ReadFile(path);
    ASSERT_GT(content.size(), sga::CLog::kDefaultSizeCap);
    EXPECT_EQ(content.find_first_not_of('.'), sga::CLog::kDefaultSizeCap);
    EXPECT_TRUE(std::regex_match(content.substr(sga::CLog::kDefaultSizeCap),
                                 std::regex(R"(\[ERROR\] kept)" + std::string(kStampPattern))));

    // Now beyond it: the next line empties the file and comes first.
    log.Write(1, "fresh");
    log.Write(1, "next");
    log.Close();
    const std::string line = kStampPattern;
    EXPECT_TRUE(std::regex_match(ReadFile(path), std::regex(R"(\[ERROR\] fresh)" + line + R"(\[ERROR\] next)" + line)));
}

TEST_F(LogTest, OneByteBeyondTheCapIsEmptiedBeforeTheLine) {
    const std::string path = PathOf("over.log");
    WriteFile(path, std::string(sga::CLog::kDefaultSizeCap + 1, '.'));
    sga::CLog log;
    log.Open(Wide(path));
    log.Write(1, "first");
    log.Close();
    EXPECT_TRUE(std::regex_match(ReadFile(path), std::regex(R"(\[ERROR\] first)" + std::string(kStampPattern))));
}

TEST_F(LogTest, CapZeroMeansNoCap) {
    const std::string path = PathOf("nocap.log");
    WriteFile(path, std::string(100, '.'));
    sga::CLog log;
    log.SetSizeCapForTest(0);
    log.Open(Wide(path));
    log.Write(1, "kept");
    log.Close();
    EXPECT_EQ(ReadFile(path).substr(0, 100), std::string(100, '.'));
}

TEST_F(LogTest, TruncateReopensTheSameFileEmpty) {
    const std::string path = PathOf("t.log");
    sga::CLog log;
    log.Truncate();  // closed: nothing happens
    EXPECT_FALSE(log.IsOpen());
    log.Open(Wide(path));
    log.Write(1, "gone");
    log.Truncate();
    EXPECT_TRUE(log.IsOpen());
    EXPECT_EQ(log.CurrentSize(), 0u);
    EXPECT_EQ(ReadFile(path), "");
    log.Write(1, "after");
    log.Close();
    EXPECT_TRUE(std::regex_match(ReadFile(path), std::regex(R"(\[ERROR\] after)" + std::string(kStampPattern))));
}

TEST_F(LogTest, FailedReopenLeavesTheLogClosed) {
    const std::string sub = dir_ + "/sub";
    ASSERT_TRUE(fs::create_directory(sub));
    sga::CLog log;
    log.Open(Wide(sub + "/x.log"));
    ASSERT_TRUE(log.IsOpen());
    fs::remove_all(sub);
    log.Truncate();
    EXPECT_FALSE(log.IsOpen());
    log.Write(1, "dropped");
    EXPECT_FALSE(fs::exists(sub));
}

#ifndef _WIN32
TEST_F(LogTest, FailedWriteMakesTheSizeUnknownUntilTheFileIsReopened) {
    // With a file size limit of 0 every write to a file fails (EFBIG; the
    // signal that would end the process is ignored), so the stream goes into
    // its failed state. This test runs in a process of its own.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit none = saved;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
    const std::u16string path = Wide(PathOf("full.log"));
    sga::CLog log;
    log.Open(path);
    ASSERT_TRUE(log.IsOpen());
    EXPECT_EQ(log.CurrentSize(), 0u);
    log.Write(1, "lost");
    EXPECT_EQ(log.CurrentSize(), sga::CLog::kUnknownSize);
    log.Truncate();
    EXPECT_TRUE(log.IsOpen());
    EXPECT_EQ(log.CurrentSize(), 0u);
    log.Close();
    log.Open(path);
    log.Write(1, "lost");
    log.Open(path);  // a fresh open clears the failed state
    EXPECT_EQ(log.CurrentSize(), 0u);
    log.Close();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
}

// Another's link under the log's name, planted before the log opens or put
// in place of its file while it is open, is neither written nor emptied.
TEST_F(LogTest, ALinkUnderTheLogsNameIsNeitherWrittenNorEmptied) {
    const std::string victim = PathOf("victim.txt");
    WriteFile(victim, "keep");
    const sga::platform::LocalTime now = sga::platform::NowLocal();
    const std::string hourly = HourlyPath(folder_, now);
    ASSERT_EQ(symlink(victim.c_str(), hourly.c_str()), 0);
    sga::CLog log;
    log.OpenHourlyFileAt(now);
    EXPECT_FALSE(log.IsOpen());
    log.Write(1, "dropped");

    ASSERT_EQ(unlink(hourly.c_str()), 0);
    log.OpenHourlyFileAt(now);
    ASSERT_TRUE(log.IsOpen());
    ASSERT_EQ(unlink(hourly.c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), hourly.c_str()), 0);
    log.SetSizeCapForTest(1);
    log.Write(1, "first");
    log.Write(1, "beyond the cap: the file is emptied by its name");
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(ReadFile(victim), "keep");
}
#endif  // _WIN32

TEST_F(LogTest, CloseOfAClosedLogIsHarmless) {
    sga::CLog log;
    log.Close();
    log.Close();
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(log.CurrentSize(), 0u);
    log.Write(1, "dropped");
    log.Open(Wide(PathOf("later.log")));
    log.Close();
    log.Close();
    EXPECT_EQ(ReadFile(PathOf("later.log")), "");
    EXPECT_FALSE(log.IsOpen());
}

TEST_F(LogTest, WritesAreDroppedWithoutATemporaryFolder) {
    // Run from a folder of our own, so a file made relative to the current
    // directory would show.
    const std::string work = dir_ + "/cwd";
    ASSERT_TRUE(fs::create_directory(work));
    ASSERT_EQ(chdir(work.c_str()), 0);
    const std::string notAFile = dir_ + "/plain";
    WriteFile(notAFile, "");
    for (const std::string& tmp : {dir_ + "/missing", notAFile}) {
        ASSERT_EQ(setenv("TMPDIR", tmp.c_str(), 1), 0);
        sga::CLog log;
        log.OpenHourlyFile();
        EXPECT_FALSE(log.IsOpen()) << tmp;
        log.Write(1, "dropped");
        log.Close();
    }
    EXPECT_FALSE(fs::exists(dir_ + "/missing"));
    EXPECT_TRUE(FilesIn(work).empty());
    EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"cwd", "plain"}));
}

TEST_F(LogTest, NewHourGivesANewFileAndKeepsTheOld) {
    // Two writers in different local hours: the time zone moves the hour.
    struct Writer {
        const char* zone;
        std::string message;
        std::string path;
    };
    Writer writers[] = {{"UTC0", "first writer", ""}, {"ZZZ-5", "second writer", ""}};
    for (Writer& w : writers) {
        ASSERT_EQ(setenv("TZ", w.zone, 1), 0);
        tzset();
        const auto before = sga::platform::NowLocal();
        sga::CLog::Instance().OpenHourlyFile();
        sga::CLog::Instance().Write(1, w.message);
        const auto after = sga::platform::NowLocal();
        // The hour may turn between the two readings of the clock.
        const auto holdsLine = [&](const std::string& path) {
            return ReadFile(path).find(w.message) != std::string::npos;
        };
        w.path = holdsLine(HourlyPath(folder_, before)) ? HourlyPath(folder_, before) : HourlyPath(folder_, after);
    }
    sga::CLog::Instance().Close();

    ASSERT_NE(writers[0].path, writers[1].path);
    EXPECT_EQ(FilesIn(dir_).size(), 2u);
    for (const Writer& w : writers) {
        EXPECT_TRUE(std::regex_match(ReadFile(w.path),
                                     std::regex(R"(\[ERROR\] )" + w.message + std::string(kStampPattern))))
            << w.path;
    }
}

TEST_F(LogTest, ConcurrentWritersNeverInterleave) {
    ASSERT_EQ(&sga::CLog::Instance(), &sga::CLog::Instance());
    constexpr int kThreads = 8;
    constexpr int kLines = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            sga::CLog& log = sga::CLog::Instance();
            for (int i = 0; i < kLines; ++i) {
                // A transfer's sequence: open, its lines, close.
                auto lock = log.Lock();
                log.OpenHourlyFile();
                log.Write(1, "thread " + std::to_string(t) + " part 1");
                log.Write(1, "thread " + std::to_string(t) + " part 2");
                log.Close();
            }
        });
    }
    // A reader of the state that holds no writer's lock.
    std::atomic<bool> stop{false};
    std::thread observer([&] {
        while (!stop.load()) {
            (void)sga::CLog::Instance().IsOpen();
            (void)sga::CLog::Instance().CurrentSize();
        }
    });
    for (auto& thread : threads) {
        thread.join();
    }
    stop.store(true);
    observer.join();

    std::string all;
    for (const std::string& name : FilesIn(dir_)) {
        all += ReadFile(PathOf(name));
    }
    const std::regex line(R"(\[ERROR\] thread (\d) part (\d) \[[-0-9: ]{19}\]\r)");
    std::istringstream lines(all);
    std::string text;
    int count = 0;
    std::string previousThread;
    while (std::getline(lines, text)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, line)) << text;
        // Part 2 always follows part 1 of the same thread.
        if (m[2] == "1") {
            previousThread = m[1];
        } else {
            EXPECT_EQ(m[1].str(), previousThread);
            previousThread.clear();
        }
        ++count;
    }
    EXPECT_EQ(count, kThreads * kLines * 2);
}

}  // namespace
