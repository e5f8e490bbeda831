// A request's transfer seen from the wire and from the result callback.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "api/net_mgr.h"
#include "sga.h"
#include "support/loopback_server.h"
#include "support/raw_http_server.h"
#include "support/test_env.h"
#include "support/log.h"
#include "support/text.h"
#include "support/wait.h"
#include "transport/http_transport.h"
#include "transport/request_task.h"
#include "transport/loop/transport_waits.h"

using namespace std::chrono_literals;
using sgatest::Answer;
using sgatest::CallbackRecorder;

namespace {

class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        int id = 0;
        SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
        ASSERT_EQ(id, 1000);
    }
    sgatest::CallbackEvent WaitForOne() {
        EXPECT_TRUE(CallbackRecorder::Instance().WaitForCount(1, 20s));
        auto events = CallbackRecorder::Instance().Events();
        return events.empty() ? sgatest::CallbackEvent{} : events.front();
    }
    int Post(const std::string& url, const std::string& body, int kind, int event = 5) {
        return sga::HttpPost(&sga::Manager(), event, url, body, kind);
    }
    sgatest::TestEnvironment env_;
};

TEST_F(TransportTest, RefusedConnectionIsRetriedAfterAPauseAndLoggedWithTheBodyMasked) {
    sga::SetWaitsForTests({});  // the one test of the real pause of 3000 ms
    const std::string url = "http://127.0.0.1:" + std::to_string(sgatest::RefusedPort()) + "/refused";
    const std::string body = "project_id=p&project_secret=s3cret&userpwd=pw9&token=tk7&x=1";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Post(url, body, sga::kContentNone, 2), 0);
    const auto event = WaitForOne();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(event.event, 2);
    EXPECT_EQ(event.code, 7);
    EXPECT_EQ(event.Utf8(), "不能连接到remote主机或者代理\n");
    EXPECT_GE(elapsed, 3000ms);

    // The transfer's lines follow the delivery; wait for the closing lines.
    const std::string masked = "project_id=p&project_secret=***&userpwd=***&token=***&x=1";
    std::string log;
    ASSERT_TRUE(sgatest::WaitUntil(
        [&] {
            log = sgatest::TestEnvironment::ReadFile(env_.CurrentLogPath());
            return log.find(masked + " [") != log.rfind(masked + " [");
        },
        5s));
    const std::string message = sga::AnsiFromLiteral("不能连接到remote主机或者代理\n");
    // The failure report, then the transfer's message, URL and body, then URL and body again.
    const auto report = log.find("[ERROR] " + message.substr(0, message.size() - 1) + "\r\n [");
    ASSERT_NE(report, std::string::npos) << log;
    std::size_t at = report;
    for (const std::string& line : {"[ERROR] " + url + " [", "[ERROR] " + masked + " [", "[ERROR] " + url + " [",
                                    "[ERROR] " + masked + " ["}) {
        const auto next = log.find(line, at + 1);
        ASSERT_NE(next, std::string::npos) << line << "\n" << log;
        at = next;
    }
    for (const char* secret : {"s3cret", "pw9", "tk7"}) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// A read (event 5) meeting a status other than 200 asks again at once; the
// platform's second answer is delivered as it is.
TEST_F(TransportTest, StatusOtherThan200IsRetriedAtOnceAndTheLastAnswerDelivered) {
    sgatest::LoopbackServer server;
    server.Enqueue(Answer::Status(500, "{\"errCode\":500,\"n\":1}"));
    server.Enqueue(Answer::Status(500, "{\"errCode\":500,\"n\":2}"));
    const auto start = std::chrono::steady_clock::now();
    Post(server.Url("/twice"), "{}\n", sga::kContentJson);
    const auto event = WaitForOne();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
    EXPECT_EQ(event.code, 0);
    EXPECT_EQ(event.Utf8(), "{\"errCode\":500,\"n\":2}");
    EXPECT_EQ(server.RequestCount(), 2u);
}

TEST_F(TransportTest, AnswerIsTrimmedToItsOuterBraces) {
    sgatest::LoopbackServer server;
    server.Enqueue(Answer::Ok(" \t{\"a\":{\"b\":1}} trailing\n"));
    Post(server.Url("/trim"), "{}\n", sga::kContentJson);
    EXPECT_EQ(WaitForOne().Utf8(), "{\"a\":{\"b\":1}}");
}

TEST_F(TransportTest, HeadersGoOutInOrderWithTheContentKindsLine) {
    sgatest::RawHttpServer server;
    Post(server.Url("/json"), "{\"a\":1}\n", sga::kContentJson);
    WaitForOne();
    Post(server.Url("/form"), "a=1", sga::kContentNone);
    ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(2, 10s));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);

    std::vector<std::string> names;
    for (const auto& header : requests[0].headers) names.push_back(header.first);
    const std::vector<std::string> order = {"Connection", "OrbisHttp", "Cache-Control", "Content-Type"};
    std::size_t at = 0;
    for (const auto& name : names) {
        if (at < order.size() && name == order[at]) ++at;
    }
    EXPECT_EQ(at, order.size()) << requests[0].rawHead;
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].Header("Connection"), "Keep-Alive");
    EXPECT_EQ(requests[0].Header("OrbisHttp"), "ver1");
    EXPECT_EQ(requests[0].Header("Cache-Control"), "no-cache");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Orbis");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].body, "{\"a\":1}\n");
    // Kind 0 adds no line of its own: only the HTTP library's form default.
    EXPECT_EQ(requests[1].HeaderCount("Content-Type"), 1u);
    EXPECT_EQ(requests[1].Header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(TransportTest, AnsiBodyReachesTheServerAsUtf8) {
    sgatest::LoopbackServer server;
    Post(server.Url("/cp936"), "{\"name\":\"\xBA\xCF\xCD\xAC\"}\n", sga::kContentJson);
    WaitForOne();
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].body, "{\"name\":\"合同\"}\n");
}

TEST_F(TransportTest, CookiesAreKeptAcrossRequestsAndInTheCookieFile) {
    sgatest::LoopbackServer server;
    Answer first = Answer::Ok("{}");
    first.headers.push_back({"Set-Cookie", "session=abc123; Path=/"});
    server.Enqueue(first);
    Post(server.Url("/one"), "{}\n", sga::kContentJson);
    WaitForOne();
    Post(server.Url("/two"), "{}\n", sga::kContentJson);
    ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(2, 10s));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("Cookie"), "");
    EXPECT_EQ(requests[1].Header("Cookie"), "session=abc123");
    const std::string jar = sgatest::TestEnvironment::ReadFile(env_.TempFolder() + "curlpost.cookie");
    EXPECT_NE(jar.find("session\tabc123"), std::string::npos) << jar;
}

// The store keys a cookie by domain, path and name: a new value replaces the
// old one (an HttpOnly cookie too), an expired one is dropped, and the others
// stay; what the next request sends comes from the store.
TEST_F(TransportTest, ReplacedAndExpiredCookiesLeaveTheStore) {
    sgatest::LoopbackServer server;
    Answer first = Answer::Ok("{}");
    first.headers.push_back({"Set-Cookie", "sid=one; HttpOnly; Path=/"});
    first.headers.push_back({"Set-Cookie", "keep=k; Path=/"});
    first.headers.push_back({"Set-Cookie", "gone=g; Path=/"});
    Answer second = Answer::Ok("{}");
    second.headers.push_back({"Set-Cookie", "sid=two; HttpOnly; Path=/"});
    second.headers.push_back({"Set-Cookie", "gone=; Max-Age=0; Path=/"});
    server.Enqueue(first);
    server.Enqueue(second);
    for (int i = 1; i <= 3; ++i) {
        Post(server.Url("/n"), "{}\n", sga::kContentJson);
        ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(i, 10s));
    }
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    const std::string sent = requests[2].Header("Cookie");
    EXPECT_NE(sent.find("sid=two"), std::string::npos) << sent;
    EXPECT_NE(sent.find("keep=k"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("sid=one"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("gone"), std::string::npos) << sent;
}

TEST_F(TransportTest, SuccessfulRequestWritesNothingToTheLog) {
    sgatest::LoopbackServer server;
    Post(server.Url("/ok"), "{\"token\":\"t\"}\n", sga::kContentJson);
    WaitForOne();
    // The transfer closes the log after delivering; give it the moment it needs.
    sgatest::WaitUntil([] { return !sga::CLog::Instance().IsOpen(); }, 2s);
    EXPECT_EQ(sgatest::TestEnvironment::ReadFile(env_.CurrentLogPath()), "");
}

TEST_F(TransportTest, ConnectionClosedWithoutAnswerIsAFailureAfterTwoAttempts) {
    sgatest::RawHttpServer server;
    server.SetDefaultAnswer(Answer::Close());
    Post(server.Url("/closed"), "{}\n", sga::kContentJson);
    const auto event = WaitForOne();
    EXPECT_EQ(event.code, 52);
    EXPECT_EQ(event.Utf8(), "网络连接失败:52\n");
    EXPECT_EQ(server.RequestCount(), 2u);
}

// A URL the HTTP library cannot parse would fail the same way again: it is
// not tried a second time (the pause before a second attempt is made far
// longer than the wait here).
TEST_F(TransportTest, MalformedUrlFailsWith3WithoutASecondAttempt) {
    sga::SetWaitsForTests({600000, sga::TransportWaits().stallMillis});
    Post("http://127.0.0.1:99999999/x", "{}\n", sga::kContentJson);
    const auto event = WaitForOne();
    EXPECT_EQ(event.code, 3);
    EXPECT_EQ(event.Utf8(), "网络连接失败:3\n");
}

// An option the HTTP library refuses fails the attempt with the library's
// code (here a URL beyond its input limit of 8,000,000 bytes: 43) instead of
// sending a request the transfer did not set up.
TEST_F(TransportTest, RefusedOptionFailsTheAttemptWithItsCode) {
    sgatest::LoopbackServer server;
    const std::string url = server.Url("/long?") + std::string(8000001, 'q');
    Post(url, "{}\n", sga::kContentJson);
    const auto event = WaitForOne();
    EXPECT_EQ(event.code, 43);
    EXPECT_EQ(event.Utf8(), "网络连接失败:43\n");
    EXPECT_EQ(server.RequestCount(), 0u);
}

}  // namespace
