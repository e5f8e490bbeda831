// The one slow test of the suite: a download whose server stops sending for
// longer than the stall limit of 20 seconds is aborted. Like any transfer
// that ends with an error code, the download is tried once more after a
// pause of 3 s; the server stalls that attempt too, so the outcome is the
// stall's code (about 43 s in all).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "sga.h"
#include "support/loopback_server.h"
#include "support/test_env.h"
#include "support/text.h"
#include "support/wait.h"

using namespace std::chrono_literals;
using sgatest::CallbackRecorder;

namespace {

TEST(FilesStall, DownloadStalledMoreThan20SecondsFails) {
    sgatest::TestEnvironment env;
    int id = 0;
    SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    sgatest::LoopbackServer server;
    sgatest::Answer answer;
    answer.bodySize = 4u * 1024 * 1024;
    answer.stallAfterBytes = 512 * 1024;
    answer.stallMs = 90000;  // far beyond the limit; ends when the client goes away
    server.Enqueue(answer);
    server.Enqueue(answer);
    const std::string url = server.Url("/slow.bin");
    const std::string local = env.Root() + "slow.bin";
    const std::u16string wideUrl = sga::WideFromUtf8(url);
    const std::u16string wideLocal = sga::WideFromUtf8(local);

    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(SGA_DownLoadFile(wideUrl.c_str(), wideLocal.c_str()), 0);
    ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(1, 100s));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto event = CallbackRecorder::Instance().Events()[0];
    EXPECT_EQ(event.event, 17);
    EXPECT_EQ(event.code, 42);
    EXPECT_EQ(event.Utf8(), "网络连接获取数据失败,请检查网络:" + url + "!\n");
    // Each attempt aborted by the stall rule: after more than 20 s without a
    // byte, well before the server would have gone on.
    EXPECT_EQ(server.RequestCount(), 2u);
    EXPECT_GE(elapsed, 43s);
    EXPECT_LT(elapsed, 80s);
    EXPECT_EQ(std::filesystem::file_size(local), 512u * 1024);
}

}  // namespace
