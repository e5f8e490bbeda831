// One SGA_StopDown stops every file transfer running at that moment, not just
// the first to notice it, and the next transfer runs normally.
#include <gtest/gtest.h>

#include <string>

#include "sga.h"
#include "support/loopback_server.h"
#include "support/test_env.h"
#include "support/wait.h"

using namespace std::chrono_literals;
using sgatest::CallbackRecorder;
using sgatest::Wide;

namespace {

TEST(ConcurrencyStop, OneStopDownStopsAllSixRunningDownloads) {
    constexpr std::size_t kDownloads = 6;
    sgatest::TestEnvironment env;
    sgatest::LoopbackServer server;
    int id = 0;
    SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    // Each answer pauses half way for 3 s and then completes: a download the
    // stop missed would end with 0.
    sgatest::Answer slow;
    slow.bodySize = 2u * 1024 * 1024;
    slow.stallAfterBytes = 64 * 1024;
    slow.stallMs = 3000;
    slow.contentType = "application/octet-stream";
    server.SetDefaultAnswer(slow);
    for (std::size_t i = 0; i < kDownloads; ++i) {
        const std::string local = env.Root() + "part" + std::to_string(i) + ".bin";
        ASSERT_EQ(SGA_DownLoadFile(Wide(server.Url("/f" + std::to_string(i))).c_str(), Wide(local).c_str()), 0);
    }
    ASSERT_TRUE(server.WaitForRequests(kDownloads, 10s));
    EXPECT_EQ(SGA_StopDown(1), 1);
    ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(kDownloads, 20s));
    for (const auto& event : CallbackRecorder::Instance().Events()) {
        EXPECT_EQ(event.event, 17);
        EXPECT_EQ(event.code, 42) << event.Utf8();
    }
    // Stopped downloads are not tried again.
    EXPECT_EQ(server.RequestCount(), kDownloads);

    server.SetDefaultAnswer(sgatest::Answer::Ok("next"));
    const std::string next = env.Root() + "next.bin";
    ASSERT_EQ(SGA_DownLoadFile(Wide(server.Url("/next")).c_str(), Wide(next).c_str()), 0);
    ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(kDownloads + 1, 10s));
    EXPECT_EQ(CallbackRecorder::Instance().Events().back().code, 0);
    EXPECT_EQ(sgatest::TestEnvironment::ReadFile(next), "next");
}

}  // namespace
