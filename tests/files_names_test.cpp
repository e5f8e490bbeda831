// Names of the files a refused document leaves behind: the cache copy, named
// from the time of day, and the hour's log file, named from the local date
// and hour it is given (not from the clock).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "operations/cache_file_name.h"
#include "platform/platform.h"
#include "support/log.h"
#include "support/test_env.h"

namespace {

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FilesCacheFileName, TimeOfDayWithAtLeastTwoDigitsPerField) {
    struct Case {
        int hour, minute, second, millisecond;
        const char16_t* name;
    };
    const Case cases[] = {
        {14, 30, 5, 7, u"cache_14300507.pdf"},
        {14, 30, 5, 123, u"cache_143005123.pdf"},  // three digits from 100 on
        {0, 0, 0, 0, u"cache_00000000.pdf"},
        {9, 5, 1, 99, u"cache_09050199.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(sga::platform::WideToUtf8(c.name));
        // The date does not take part in the name.
        const sga::platform::LocalTime now{2024, 3, 9, c.hour, c.minute, c.second, c.millisecond};
        EXPECT_EQ(sga::CacheFileName(u"/tmp/t/", now), std::u16string(u"/tmp/t/") + c.name);
    }
}

TEST(FilesHourlyLog, OpenHourlyFileAtNamesTheFileFromTheGivenHour) {
    sgatest::TestEnvironment env;
    sga::CLog& log = sga::CLog::Instance();
    {
        auto lock = log.Lock();
        log.OpenHourlyFileAt(sga::platform::LocalTime{2024, 3, 9, 15, 42, 17, 250});
        ASSERT_TRUE(log.IsOpen());
        log.Write(1, "given hour");
        log.Close();
    }
    // Only that hour's file, not the one of the clock's hour.
    EXPECT_EQ(FilesIn(env.TempFolder()), std::vector<std::string>{"ksopenapilog_2024030915.log"});
    const std::string content = sgatest::TestEnvironment::ReadFile(env.TempFolder() + "ksopenapilog_2024030915.log");
    EXPECT_EQ(content.rfind("[ERROR] given hour [", 0), 0u) << content;
}

}  // namespace
