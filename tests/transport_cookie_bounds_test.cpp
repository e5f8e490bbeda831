// The cookie store stays bounded whatever a server sets: at most 50 cookies
// per domain and 3,000 in all, the least recently used going first, in the
// store, in what requests carry and in the cookie file.
#include <gtest/gtest.h>

#include <sstream>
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

// Lines of the cookie file that hold a cookie.
std::size_t CookieLines(const std::string& jar) {
    std::istringstream lines(jar);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && (line[0] != '#' || line.rfind("#HttpOnly_", 0) == 0)) ++count;
    return count;
}

std::size_t CookiesSent(const sgatest::RecordedRequest& request) {
    const std::string header = request.Header("Cookie");
    if (header.empty()) return 0;
    std::size_t count = 1;
    for (char c : header) count += c == ';';
    return count;
}

class CookieBoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        sga::CookieStore::Instance().SetWriteIntervalForTests(0);
        int id = 0;
        SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    }
    std::string JarPath() const { return env_.TempFolder() + "curlpost.cookie"; }
    sgatest::TestEnvironment env_;
    sgatest::LoopbackServer server_;
};

// 100 answers that each set 50 new cookies: the store, the requests and the
// file keep the newest 50.
TEST_F(CookieBoundsTest, AServerSettingNewCookiesOnEveryAnswerLeavesTheNewest50) {
    constexpr int kAnswers = 100;
    server_.SetHandler([](const sgatest::RecordedRequest& request) {
        Answer answer = Answer::Ok("{}");
        const std::string round = request.path.substr(1);
        for (int i = 0; i < 50; ++i)
            answer.headers.push_back({"Set-Cookie", "r" + round + "c" + std::to_string(i) + "=v; Path=/"});
        return answer;
    });
    for (int round = 0; round < kAnswers; ++round)
        ASSERT_EQ(sgatest::PostAndWait(server_.Url("/" + std::to_string(round))).code, 0);
    server_.SetHandler(nullptr);
    ASSERT_EQ(sgatest::PostAndWait(server_.Url("/check")).code, 0);

    EXPECT_EQ(sga::CookieStore::Instance().Count(), sga::CookieStore::kMaxPerDomain);
    const auto requests = server_.Requests();
    for (const auto& request : requests) EXPECT_LE(CookiesSent(request), sga::CookieStore::kMaxPerDomain);
    const std::string sent = "; " + requests.back().Header("Cookie") + ";";
    const std::string last = std::to_string(kAnswers - 1);
    for (int i = 0; i < 50; ++i) EXPECT_NE(sent.find("; r" + last + "c" + std::to_string(i) + "=v;"), std::string::npos) << i;
    std::string jar;
    EXPECT_TRUE(sgatest::WaitUntil(
        [&] {
            jar = sgatest::TestEnvironment::ReadFile(JarPath());
            return jar.find("r" + last + "c49\tv") != std::string::npos;
        },
        10s));
    EXPECT_EQ(CookieLines(jar), sga::CookieStore::kMaxPerDomain);
}

// A file with 3,000 cookies over 100 domains, then an answer that sets 50
// more: the 50 used least recently go, and a domain a request went to
// meanwhile keeps its cookies.
TEST_F(CookieBoundsTest, BeyondTheLimitInAllTheLeastRecentlyUsedGo) {
    std::string file = "# Netscape HTTP Cookie File\n";
    for (int d = 0; d < 100; ++d)
        for (int c = 0; c < 30; ++c)
            file += ".d" + std::to_string(d) + ".example\tTRUE\t/\tFALSE\t0\tc" + std::to_string(c) + "\tv\n";
    env_.WriteFile("tmp/curlpost.cookie", file);
    ASSERT_EQ(sga::CookieStore::Instance().Count(), sga::CookieStore::kMaxCookies);
    // The domains were read in order: d0 would go first, had it not been used.
    sga::CookieStore::Instance().NoteRequest("www.d0.example");
    server_.SetHandler([](const sgatest::RecordedRequest&) {
        Answer answer = Answer::Ok("{}");
        for (int i = 0; i < 50; ++i) answer.headers.push_back({"Set-Cookie", "n" + std::to_string(i) + "=v; Path=/"});
        return answer;
    });
    ASSERT_EQ(sgatest::PostAndWait(server_.Url("/set")).code, 0);
    EXPECT_EQ(sga::CookieStore::Instance().Count(), sga::CookieStore::kMaxCookies);
    std::string jar;
    EXPECT_TRUE(sgatest::WaitUntil(
        [&] {
            jar = sgatest::TestEnvironment::ReadFile(JarPath());
            return jar.find("n49\tv") != std::string::npos;
        },
        10s));
    EXPECT_EQ(CookieLines(jar), sga::CookieStore::kMaxCookies);
    EXPECT_NE(jar.find(".d0.example\tTRUE\t/\tFALSE\t0\tc0\tv"), std::string::npos);
    EXPECT_EQ(jar.find(".d1.example\tTRUE\t/\tFALSE\t0\tc0\tv"), std::string::npos);
    EXPECT_NE(jar.find(".d3.example\tTRUE\t/\tFALSE\t0\tc0\tv"), std::string::npos);
}

// A file left by an earlier process with more than a domain may hold is
// trimmed as it is read; what a request carries comes from what was kept.
TEST_F(CookieBoundsTest, AnOverfullFileIsTrimmedAsItIsRead) {
    std::string file = "# Netscape HTTP Cookie File\n";
    for (int c = 0; c < 80; ++c) file += "127.0.0.1\tFALSE\t/\tFALSE\t0\tk" + std::to_string(c) + "\tv\n";
    env_.WriteFile("tmp/curlpost.cookie", file);
    ASSERT_EQ(sgatest::PostAndWait(server_.Url("/one")).code, 0);
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(CookiesSent(requests[0]), sga::CookieStore::kMaxPerDomain);
    // The last lines of the file count as the newest.
    const std::string sent = "; " + requests[0].Header("Cookie") + ";";
    EXPECT_NE(sent.find("; k79=v;"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("; k0=v;"), std::string::npos) << sent;
}

// Lines with a domain no host has (empty, ".", or one that still begins
// with a dot once the HTTP library has dropped the first), or one that it
// reads as a comment ("#HttpOnly_#..."), are no cookies: they are
// not kept, so the file written back holds what reads back the same.
TEST_F(CookieBoundsTest, LinesNoRequestCouldCarryAreNotKept) {
    env_.WriteFile("tmp/curlpost.cookie",
                   "# Netscape HTTP Cookie File\n"
                   ".\t/\tTRUE\t4102444800\ta\tb\n"
                   "\tFALSE\t/\tFALSE\t0\tempty\tv\n"
                   "#HttpOnly_\t#\t0\tx\t%\t0\tx\n"
                   "#HttpOnly_#\tFALSE\t/\tFALSE\t0\thash\tv\n"
                   "..0.1\tFALSE\t/\tFALSE\t0\tdots\tv\n"
                   "127.0.0.1\tFALSE\t/\tFALSE\t0\tkept\tv\n");
    server_.SetDefaultAnswer([] {
        Answer answer = Answer::Ok("{}");
        answer.headers.push_back({"Set-Cookie", "fresh=1; Path=/"});
        return answer;
    }());
    ASSERT_EQ(sgatest::PostAndWait(server_.Url("/one")).code, 0);
    EXPECT_EQ(sga::CookieStore::Instance().Count(), 2u);
    ASSERT_TRUE(sgatest::WaitUntil([&] { return CookieLines(sgatest::TestEnvironment::ReadFile(JarPath())) == 2u; }, 10s));
    const std::string jar = sgatest::TestEnvironment::ReadFile(JarPath());
    EXPECT_NE(jar.find("\tkept\tv"), std::string::npos) << jar;
    EXPECT_NE(jar.find("\tfresh\t1"), std::string::npos) << jar;
}

}  // namespace
