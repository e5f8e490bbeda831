// When the cookie file is written: at once after a quiet interval, at most
// once per interval while cookies keep changing, and when the process exits.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "sga.h"
#include "support/loopback_server.h"
#include "support/post_and_wait.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "transport/curl/cookie_store.h"

using namespace std::chrono_literals;
using sgatest::Answer;
using sgatest::CallbackRecorder;

namespace {

Answer SettingCookie(const std::string& cookie) {
    Answer answer = Answer::Ok("{}");
    answer.headers.push_back({"Set-Cookie", cookie + "; Path=/"});
    return answer;
}

// Posts to url; true when its outcome came, and was a success.
bool PostAndWait(const std::string& url) { return sgatest::PostAndWait(url).code == 0; }

TEST(CookieFile, ChangesWithinTheIntervalAreWrittenWhenItHasPassed) {
    sgatest::TestEnvironment env;
    sgatest::LoopbackServer server;
    sga::CookieStore::Instance().SetWriteIntervalForTests(300);
    int id = 0;
    SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    const std::string path = env.TempFolder() + "curlpost.cookie";
    server.Enqueue("/one", SettingCookie("first=1"));
    server.Enqueue("/two", SettingCookie("second=2"));

    ASSERT_TRUE(PostAndWait(server.Url("/one")));
    // The first change after a quiet time is in the file before its outcome.
    EXPECT_NE(sgatest::TestEnvironment::ReadFile(path).find("first\t1"), std::string::npos);
    ASSERT_TRUE(PostAndWait(server.Url("/two")));
    EXPECT_TRUE(sgatest::WaitUntil(
        [&] { return sgatest::TestEnvironment::ReadFile(path).find("second\t2") != std::string::npos; }, 5s));
    EXPECT_NE(sgatest::TestEnvironment::ReadFile(path).find("first\t1"), std::string::npos);
}

// A folder in the cookie file's place refuses the write; once it is gone,
// the writer tries again and the change reaches the file.
TEST(CookieFile, AWriteThatFailedIsTriedAgainAfterTheInterval) {
    sgatest::TestEnvironment env;
    sgatest::LoopbackServer server;
    sga::CookieStore::Instance().SetWriteIntervalForTests(200);
    int id = 0;
    SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    const std::string path = env.TempFolder() + "curlpost.cookie";
    ASSERT_TRUE(std::filesystem::create_directory(path));
    server.Enqueue("/one", SettingCookie("kept=1"));

    ASSERT_TRUE(PostAndWait(server.Url("/one")));
    ASSERT_TRUE(std::filesystem::is_directory(path));
    ASSERT_TRUE(std::filesystem::remove(path));
    EXPECT_TRUE(sgatest::WaitUntil(
        [&] { return sgatest::TestEnvironment::ReadFile(path).find("kept\t1") != std::string::npos; }, 5s));
}

// A child process makes the requests, the test's server answers them; the
// child's last change is still waiting for its interval when it exits.
TEST(CookieFile, ChangesNotYetWrittenAreWrittenWhenTheProcessExits) {
    sgatest::TestEnvironment env;
    const std::string path = env.TempFolder() + "curlpost.cookie";
    int portPipe[2];
    ASSERT_EQ(pipe(portPipe), 0);
    // Forked before any thread of the test exists, so the child is whole.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(portPipe[1]);
        int port = 0;
        if (read(portPipe[0], &port, sizeof port) != static_cast<ssize_t>(sizeof port)) _exit(10);
        sga::CookieStore::Instance().SetWriteIntervalForTests(3600 * 1000);
        int id = 0;
        SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
        const std::string base = "http://127.0.0.1:" + std::to_string(port);
        if (!PostAndWait(base + "/one") || !PostAndWait(base + "/two")) _exit(11);
        const std::string jar = sgatest::TestEnvironment::ReadFile(path);
        if (jar.find("early\t1") == std::string::npos) _exit(12);  // written at once
        if (jar.find("late\t2") != std::string::npos) _exit(13);   // waits for the interval
        std::exit(0);  // a normal exit
    }
    close(portPipe[0]);
    sgatest::LoopbackServer server;
    server.Enqueue("/one", SettingCookie("early=1"));
    server.Enqueue("/two", SettingCookie("late=2"));
    const int port = server.Port();
    ASSERT_EQ(write(portPipe[1], &port, sizeof port), static_cast<ssize_t>(sizeof port));
    close(portPipe[1]);
    int status = 0;
    const bool ended = sgatest::WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 30s);
    if (!ended) kill(child, SIGKILL);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string jar = sgatest::TestEnvironment::ReadFile(path);
    EXPECT_NE(jar.find("early\t1"), std::string::npos) << jar;
    EXPECT_NE(jar.find("late\t2"), std::string::npos) << jar;
}

}  // namespace
