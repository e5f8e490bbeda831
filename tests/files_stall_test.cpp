// File transfers that stop moving are aborted after the stall period: one
// test at the real period of 20 seconds (an upload, which has one attempt),
// and the download's two attempts with the period shortened.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "sga.h"
#include "support/loopback_server.h"
#include "support/test_env.h"
#include "support/text.h"
#include "support/wait.h"
#include "transport/loop/transport_waits.h"

using namespace std::chrono_literals;
using sgatest::CallbackRecorder;

namespace {

TEST(FilesStall, UploadWhoseAnswerStallsMoreThan20SecondsFails) {
    sgatest::TestEnvironment env;
    int id = 0;
    SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    sgatest::LoopbackServer server;
    sgatest::Answer silent = sgatest::Answer::Ok("{}");
    silent.delayMs = 90000;  // far beyond the limit; ends when the client goes away
    server.Enqueue(silent);
    const std::string url = server.Url("/upload");
    const std::string path = env.WriteFile("合同.pdf", "%PDF-1.4 body");
    const std::u16string wideUrl = sga::WideFromUtf8(url);
    const std::u16string widePath = sga::WideFromUtf8(path);

    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(SGA_UpLoadFile(wideUrl.c_str(), widePath.c_str(), u"file", u"x"), 0);
    ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(1, 60s));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto event = CallbackRecorder::Instance().Events()[0];
    EXPECT_EQ(event.event, 30);
    EXPECT_EQ(event.code, 42);
    EXPECT_EQ(event.Utf8(), "文件上传失败,请检查网络:" + url + "或文件:" + path + "!\n");
    // Aborted by the stall rule: after more than 20 s without a byte moving,
    // well before the server would have answered; an upload is not retried.
    EXPECT_GE(elapsed, 20s);
    EXPECT_LT(elapsed, 40s);
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST(FilesStall, StalledDownloadIsTriedTwiceAndFailsWith42) {
    sgatest::TestEnvironment env;
    constexpr std::int64_t kStall = 300;
    sga::SetWaitsForTests({sgatest::kTestRetryPauseMillis, kStall});
    int id = 0;
    SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    sgatest::LoopbackServer server;
    sgatest::Answer answer;
    answer.bodySize = 4u * 1024 * 1024;
    answer.stallAfterBytes = 512 * 1024;
    answer.stallMs = 90000;  // ends when the client goes away
    server.Enqueue(answer);
    server.Enqueue(answer);
    const std::string url = server.Url("/slow.bin");
    const std::string local = env.Root() + "slow.bin";
    const std::u16string wideUrl = sga::WideFromUtf8(url);
    const std::u16string wideLocal = sga::WideFromUtf8(local);

    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(SGA_DownLoadFile(wideUrl.c_str(), wideLocal.c_str()), 0);
    ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(1, 30s));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto event = CallbackRecorder::Instance().Events()[0];
    EXPECT_EQ(event.event, 17);
    EXPECT_EQ(event.code, 42);
    EXPECT_EQ(event.Utf8(), "网络连接获取数据失败,请检查网络:" + url + "!\n");
    // Like any transfer that ends with an error code, the download is tried
    // once more after the pause, and the second attempt stalls too.
    EXPECT_EQ(server.RequestCount(), 2u);
    EXPECT_GE(elapsed, std::chrono::milliseconds(2 * kStall + sgatest::kTestRetryPauseMillis));
    EXPECT_EQ(std::filesystem::file_size(local), 512u * 1024);
}

}  // namespace
