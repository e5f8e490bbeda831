// Downloads into a local file: the bytes on disk, the result of event 17 and
// of a custom event number, the progress callback, the stop request, and the
// failures (file that cannot be created, error status, short write).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "api/net_mgr.h"
#include "sga.h"
#include "support/loopback_server.h"
#include "support/test_env.h"
#include "support/text.h"
#include "support/wait.h"

using namespace std::chrono_literals;
using sgatest::CallbackRecorder;

namespace {

std::u16string W(const std::string& utf8) { return sga::WideFromUtf8(utf8); }

struct Progress {
    double total, received, speed;
    int kind;
};

std::mutex g_progressMutex;
std::vector<Progress> g_progress;

void SGA_CALL RecordProgress(double total, double received, double speed, int kind) {
    std::lock_guard<std::mutex> lock(g_progressMutex);
    g_progress.push_back({total, received, speed, kind});
}

std::vector<Progress> ProgressCalls() {
    std::lock_guard<std::mutex> lock(g_progressMutex);
    return g_progress;
}

void SGA_CALL OtherProgress(double, double, double, int) {}

struct Downloads {
    sgatest::TestEnvironment env;
    sgatest::LoopbackServer server;
    int callbackId = 0;

    Downloads() {
        SGA_SetCallback(&CallbackRecorder::Record, &callbackId, 0, 0);
        SGA_setDownCallBack(&RecordProgress);
    }
    int Start(const std::string& url, const std::string& localFile) {
        const std::u16string wideUrl = W(url);
        const std::u16string wideFile = W(localFile);
        return SGA_DownLoadFile(wideUrl.c_str(), wideFile.c_str());
    }
    // The n-th callback, once it has come.
    sgatest::CallbackEvent Event(std::size_t n = 1, std::chrono::milliseconds deadline = 30s) {
        EXPECT_TRUE(CallbackRecorder::Instance().WaitForCount(n, deadline));
        const auto events = CallbackRecorder::Instance().Events();
        return events.size() >= n ? events[n - 1] : sgatest::CallbackEvent();
    }
};

// The answer object naming a path, as the library's compact writer writes it.
std::string ResultObject(const std::string& path) {
    std::string escaped;
    for (char c : path) {
        if (c == '\\' || c == '"') escaped.push_back('\\');
        escaped.push_back(c);
    }
    return "{\"errCode\":0,\"msg\":\"" + escaped + "\"}";
}

TEST(FilesDownload, FiftyMegabytesReachTheFileWithGrowingProgress) {
    Downloads d;
    constexpr std::size_t kSize = 50u * 1024 * 1024;
    sgatest::Answer answer;
    answer.bodySize = kSize;
    answer.contentType = "application/octet-stream";
    d.server.Enqueue(answer);
    const std::string local = d.env.Root() + "下载/文件.bin";  // UTF-8 on disk, ANSI inside
    std::filesystem::create_directories(std::filesystem::u8path(d.env.Root() + "下载"));

    EXPECT_EQ(d.Start(d.server.Url("/files/big.bin"), local), 0);
    const auto event = d.Event();
    EXPECT_EQ(event.event, 17);
    EXPECT_EQ(event.code, 0);
    EXPECT_EQ(event.Utf8(), ResultObject(local));

    EXPECT_EQ(std::filesystem::file_size(std::filesystem::u8path(local)), kSize);
    EXPECT_TRUE(sgatest::MatchesPattern(sgatest::TestEnvironment::ReadFile(local)));
    const auto requests = d.server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/files/big.bin");

    // Called only on a change: the received count grows with every call.
    const auto calls = ProgressCalls();
    ASSERT_GE(calls.size(), 2u);
    double fastest = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].kind, 1);
        fastest = std::max(fastest, calls[i].speed);
        if (i > 0) {
            EXPECT_GT(calls[i].received, calls[i - 1].received);
        }
    }
    // The speed is measured, not a placeholder: over 50 MB some call sees it
    // above zero.
    EXPECT_GT(fastest, 0.0);
    EXPECT_EQ(calls.back().received, static_cast<double>(kSize));
    EXPECT_EQ(calls.back().total, static_cast<double>(kSize));
}

TEST(FilesDownload, CustomEventNumberGivesThePlainPathOnce) {
    Downloads d;
    d.server.SetDefaultAnswer(sgatest::Answer::Ok("content"));
    const std::string first = d.env.Root() + "first.txt";
    const std::string second = d.env.Root() + "second.txt";
    SGA_SetCallbackEventID(12345);
    EXPECT_EQ(d.Start(d.server.Url("/a"), first), 0);
    const auto custom = d.Event(1);
    EXPECT_EQ(custom.event, 12345);
    EXPECT_EQ(custom.code, 0);
    EXPECT_EQ(custom.Utf8(), first);

    EXPECT_EQ(d.Start(d.server.Url("/b"), second), 0);
    const auto plain = d.Event(2);
    EXPECT_EQ(plain.event, 17);
    EXPECT_EQ(plain.Utf8(), ResultObject(second));
    EXPECT_EQ(sgatest::TestEnvironment::ReadFile(first), "content");
    EXPECT_EQ(sgatest::TestEnvironment::ReadFile(second), "content");
}

TEST(FilesDownload, StopDownDuringADownloadEndsItWith42) {
    Downloads d;
    sgatest::Answer answer;
    answer.bodySize = 8u * 1024 * 1024;
    answer.stallAfterBytes = 1024 * 1024;
    answer.stallMs = 60000;  // ends early when the client goes away
    d.server.Enqueue(answer);
    const std::string url = d.server.Url("/stop/me");
    const std::string local = d.env.Root() + "partial.bin";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(d.Start(url, local), 0);
    ASSERT_TRUE(sgatest::WaitUntil([] { return !ProgressCalls().empty(); }, 20s));
    EXPECT_EQ(SGA_StopDown(1), 1);

    const auto event = d.Event(1, 15s);
    EXPECT_EQ(event.event, 17);
    EXPECT_EQ(event.code, 42);
    EXPECT_EQ(event.Utf8(), "网络连接获取数据失败,请检查网络:" + url + "!\n");
    // Well before the stall rule could have ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
    // The ended transfer cleared the stop request.
    EXPECT_TRUE(sgatest::WaitUntil([] { return sga::Manager().StopRequest() == 0; }, 5s));
    // What arrived before the stop stays on disk.
    EXPECT_GT(std::filesystem::file_size(std::filesystem::u8path(local)), 0u);
    EXPECT_LE(std::filesystem::file_size(std::filesystem::u8path(local)), 1024u * 1024);

    // The next download is not stopped.
    d.server.Enqueue(sgatest::Answer::Ok("next"));
    EXPECT_EQ(d.Start(d.server.Url("/next"), local), 0);
    EXPECT_EQ(d.Event(2).code, 0);
    EXPECT_EQ(sgatest::TestEnvironment::ReadFile(local), "next");
}

TEST(FilesDownload, StopDownKeepsOnlyTheLowEightBits) {
    Downloads d;
    EXPECT_EQ(SGA_StopDown(256), 256);
    EXPECT_EQ(sga::Manager().StopRequest(), 0);
    d.server.Enqueue(sgatest::Answer::Ok("whole"));
    const std::string local = d.env.Root() + "f.txt";
    EXPECT_EQ(d.Start(d.server.Url("/f"), local), 0);
    EXPECT_EQ(d.Event().code, 0);
    EXPECT_EQ(sgatest::TestEnvironment::ReadFile(local), "whole");

    EXPECT_EQ(SGA_StopDown(-255), -255);  // low byte 0x01
    EXPECT_EQ(sga::Manager().StopRequest(), 1);
}

// A stop request made while nothing runs stops the next file transfer at its
// first progress call; the transfer then clears it.
TEST(FilesDownload, StopRequestMadeBeforeTheDownloadStopsIt) {
    Downloads d;
    SGA_StopDown(7);
    d.server.SetDefaultAnswer(sgatest::Answer::Ok("data"));
    const std::string url = d.server.Url("/early");
    EXPECT_EQ(d.Start(url, d.env.Root() + "e.bin"), 0);
    const auto event = d.Event();
    EXPECT_EQ(event.code, 42);
    EXPECT_EQ(sga::Manager().StopRequest(), 0);
}

TEST(FilesDownload, NullProgressCallbackKeepsTheRegisteredOne) {
    Downloads d;
    SGA_setDownCallBack(&OtherProgress);
    SGA_setDownCallBack(nullptr);
    EXPECT_EQ(sga::Manager().ProgressCallback(), &OtherProgress);
}

TEST(FilesDownload, NothingReceivedMeansNoProgressCall) {
    Downloads d;
    d.server.Enqueue(sgatest::Answer::Ok(""));
    const std::string local = d.env.Root() + "empty.bin";
    EXPECT_EQ(d.Start(d.server.Url("/empty"), local), 0);
    EXPECT_EQ(d.Event().code, 0);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(local)));
    EXPECT_EQ(std::filesystem::file_size(std::filesystem::u8path(local)), 0u);
    EXPECT_TRUE(ProgressCalls().empty());
}

TEST(FilesDownload, MissingFolderFailsWith102BeforeAnythingIsSent) {
    Downloads d;
    EXPECT_EQ(d.Start(d.server.Url("/never"), d.env.Root() + "no/such/folder/f.bin"), 0);
    const auto event = d.Event();
    EXPECT_EQ(event.event, 17);
    EXPECT_EQ(event.code, 102);
    EXPECT_EQ(event.Utf8(), "下载临时文件创建失败.");
    // Only the next download's request reaches the server.
    EXPECT_EQ(d.Start(d.server.Url("/next"), d.env.Root() + "f.bin"), 0);
    EXPECT_EQ(d.Event(2).code, 0);
    const auto requests = d.server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/next");
}

// An error page is not the file: a download whose last answer is not 200
// fails instead of reporting the page as the downloaded file.
TEST(FilesDownload, ErrorStatusTwiceFailsWith22) {
    Downloads d;
    d.server.Enqueue(sgatest::Answer::Status(404, "not here"));
    d.server.Enqueue(sgatest::Answer::Status(404, "not here"));
    const std::string local = d.env.Root() + "missing.bin";
    EXPECT_EQ(d.Start(d.server.Url("/gone"), local), 0);
    const auto event = d.Event();
    EXPECT_EQ(event.event, 17);
    EXPECT_EQ(event.code, 22);
    EXPECT_EQ(event.Utf8(), "http返回错误\n");
    EXPECT_EQ(d.server.RequestCount(), 2u);
    // The local file holds what the last answer carried, the error page.
    EXPECT_EQ(sgatest::TestEnvironment::ReadFile(local), "not here");
}

TEST(FilesDownload, ErrorStatusThenSuccessIsTheFile) {
    Downloads d;
    d.server.Enqueue(sgatest::Answer::Status(503, "busy"));
    d.server.Enqueue(sgatest::Answer::Ok("the file"));
    const std::string local = d.env.Root() + "retry.bin";
    EXPECT_EQ(d.Start(d.server.Url("/retry"), local), 0);
    const auto event = d.Event();
    EXPECT_EQ(event.code, 0);
    EXPECT_EQ(event.Utf8(), ResultObject(local));
    // The second attempt empties the file again.
    EXPECT_EQ(sgatest::TestEnvironment::ReadFile(local), "the file");
}

// A file that does not take a block whole fails the transfer (code 23)
// rather than reporting a truncated file as downloaded.
TEST(FilesDownload, ShortWriteFailsWith23) {
    const std::size_t sizes[] = {100, 2u * 1024 * 1024};  // caught when closing, and while writing
    Downloads d;
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(sizes[i]);
        sgatest::Answer answer;
        answer.bodySize = sizes[i];
        d.server.Enqueue(answer);
        EXPECT_EQ(d.Start(d.server.Url("/full"), "/dev/full"), 0);
        const auto event = d.Event(i + 1);
        EXPECT_EQ(event.event, 17);
        EXPECT_EQ(event.code, 23);
        EXPECT_EQ(event.Utf8(), "网络连接失败:23\n");
    }
}

}  // namespace

namespace {

// The download is written to the file the application named, by its full
// name, also where the ANSI code page (936 here) lacks a character of it;
// the result names the file in ANSI text, "?" for what the page lacks, and
// no file of that lossy name appears.
TEST(FilesWideNames, DownloadsKeepTheNameTheApplicationGave) {
    struct Case {
        const char* name;
        std::string reported;
    };
    // The system's "?" for 𝒳: one per UTF-16 unit on Windows, one per
    // character through iconv.
    const Case cases[] = {
        {"façade.pdf", "fa?ade.pdf"},
        {"合同.pdf", "合同.pdf"},
        {"𝒳.pdf", sga::Utf8FromAnsi(sga::AnsiFromUtf8("𝒳.pdf"))},
    };
    ASSERT_TRUE(cases[2].reported == "?.pdf" || cases[2].reported == "??.pdf") << cases[2].reported;
    Downloads d;
    d.server.SetDefaultAnswer(sgatest::Answer::Ok("downloaded bytes"));
    std::filesystem::create_directories(std::filesystem::u8path(d.env.Root() + "wide"));
    std::size_t events = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string local = d.env.Root() + "wide/" + c.name;
        EXPECT_EQ(d.Start(d.server.Url("/f"), local), 0);
        const auto event = d.Event(++events);
        EXPECT_EQ(event.code, 0);
        EXPECT_EQ(event.Utf8(), ResultObject(d.env.Root() + "wide/" + c.reported));
        EXPECT_EQ(sgatest::TestEnvironment::ReadFile(local), "downloaded bytes");
    }
    // Only the three names given are on disk.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(d.env.Root() + "wide")))
        names.push_back(entry.path().filename().u8string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected{"façade.pdf", "合同.pdf", "𝒳.pdf"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

}  // namespace
