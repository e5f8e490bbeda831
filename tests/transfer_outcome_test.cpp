// What a finished or stopped file transfer hands the application: the plain
// download name under a custom event number, and the upload message of a
// stopped resource upload.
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

TEST(TransferOutcome, CustomEventDownloadDeliversTheNameAsItIs) {
    sgatest::TestEnvironment env;
    sgatest::LoopbackServer server;
    int id = 0;
    SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    const std::string path = env.Root() + "下载{x}.bin";
    SGA_SetCallbackEventID(12345);
    const std::string url = server.Url("/file.bin");
    ASSERT_EQ(SGA_DownLoadFile(Wide(url).c_str(), Wide(path).c_str()), 0);
    ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(1, 10s));
    const auto event = CallbackRecorder::Instance().Events()[0];
    EXPECT_EQ(event.event, 12345);
    EXPECT_EQ(event.code, 0);
    EXPECT_EQ(event.Utf8(), path);
}

TEST(TransferOutcome, StoppedResourceUploadNamesItsBaseFolder) {
    sgatest::TestEnvironment env;
    sgatest::LoopbackServer server;
    // The resource upload's URL is rebuilt from ConvertDocUrl.
    env.WriteIni("[OpenApiURL]\nConvertDocUrl=" + server.Url("/pdf/doc_conv_file.php") + "\n");
    int id = 0;
    SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    env.WriteFile("fonts/a.ttf", "font");
    const std::string base = env.Root() + "fonts/";
    SGA_StopDown(1);  // aborts the next file transfer at its first progress call
    ASSERT_EQ(SGA_UploadPSConvDepFiles(u"{\"ps_file\":\"p.ps\",\"res_file\":[\"a.ttf\"]}", Wide(base).c_str()), 0);
    ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(1, 10s));
    const auto event = CallbackRecorder::Instance().Events()[0];
    EXPECT_EQ(event.event, 38);
    EXPECT_EQ(event.code, 42);
    EXPECT_EQ(event.Utf8(), "文件上传失败,请检查网络:" + server.Url("/pdf/ps_conv.php") + "或文件:" + base + "!\n");
}

}  // namespace
