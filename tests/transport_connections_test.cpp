// Kept-alive connections seen from the server: requests reuse the connection
// the last one left open, and a connection the server has closed meanwhile
// never turns into a failed request.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "sga.h"
#include "support/post_and_wait.h"
#include "support/raw_http_server.h"
#include "platform/platform.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "transport/http_transport.h"
#include "transport/request_task.h"
#include "api/net_mgr.h"

using namespace std::chrono_literals;
using sgatest::Answer;
using sgatest::CallbackRecorder;

namespace {

class ConnectionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        int id = 0;
        SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    }
    sgatest::CallbackEvent PostAndWait(const std::string& path) {
        return sgatest::PostAndWait(server_.Url(path), "{\"n\":1}\n");
    }
    sgatest::TestEnvironment env_;
    sgatest::RawHttpServer server_;
};

TEST_F(ConnectionsTest, SequentialRequestsShareOneConnection) {
    for (const char* path : {"/a", "/b", "/c"}) EXPECT_EQ(PostAndWait(path).code, 0);
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[0].peerPort, 0);
    EXPECT_EQ(requests[1].peerPort, requests[0].peerPort);
    EXPECT_EQ(requests[2].peerPort, requests[0].peerPort);
    // Each still says what it always said.
    for (const auto& request : requests) {
        EXPECT_EQ(request.Header("Connection"), "Keep-Alive");
        EXPECT_EQ(request.body, "{\"n\":1}\n");
    }
}

// Waves of requests in flight together: each wave takes the connections the
// last one left, however many of them ended in one pass.
TEST_F(ConnectionsTest, WavesInFlightTogetherKeepTheirConnections) {
    constexpr int kWidth = 40;
    constexpr int kWaves = 5;
    for (int wave = 0; wave < kWaves; ++wave) {
        const std::size_t before = CallbackRecorder::Instance().Count();
        for (int i = 0; i < kWidth; ++i)
            sga::HttpPost(&sga::Manager(), 5, server_.Url("/w"), "{}\n", sga::kContentJson);
        ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(before + kWidth, 20s));
    }
    std::set<int> connections;
    for (const auto& request : server_.Requests()) connections.insert(request.peerPort);
    EXPECT_LE(connections.size(), static_cast<std::size_t>(kWidth + 8));
}

// A burst far beyond the idle bound leaves no crowd of idle connections:
// within seconds the process holds about what it held before.
TEST_F(ConnectionsTest, ABurstsIdleConnectionsAreClosedWithinSeconds) {
    const std::size_t baseline = sga::platform::OpenDescriptorCount();
    if (baseline == 0) GTEST_SKIP() << "the system does not count the process's descriptors";
    constexpr int kBurst = 150;
    Answer held = Answer::Ok("{\"errCode\":0}");
    held.delayMs = 300;
    server_.SetDefaultAnswer(held);
    const std::size_t before = CallbackRecorder::Instance().Count();
    for (int i = 0; i < kBurst; ++i) sga::HttpPost(&sga::Manager(), 5, server_.Url("/held"), "{}\n", sga::kContentJson);
    ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(before + kBurst, 30s));
    // Both ends of each connection are this process's.
    EXPECT_TRUE(sgatest::WaitUntil([&] { return sga::platform::OpenDescriptorCount() <= baseline + 2 * 8 + 8; }, 10s))
        << sga::platform::OpenDescriptorCount() << " descriptors open, " << baseline << " before the burst";
}

TEST_F(ConnectionsTest, ConnectionClosedByTheServerWhileIdleIsReplacedQuietly) {
    EXPECT_EQ(PostAndWait("/first").code, 0);
    server_.CloseConnections();
    const auto event = PostAndWait("/second");
    EXPECT_EQ(event.code, 0);
    EXPECT_EQ(event.Utf8(), "{}");
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].peerPort, requests[0].peerPort);
    EXPECT_EQ(CallbackRecorder::Instance().Count(), 2u);
}

// A server that closes the kept connection just as the next request reaches
// it (it has read the request but not answered): the request goes out once
// more on a new connection, and still reaches the application once.
TEST_F(ConnectionsTest, KeptConnectionClosedAsTheRequestArrivesIsRetriedOnANewOne) {
    EXPECT_EQ(PostAndWait("/first").code, 0);
    server_.Enqueue("/second", Answer::Close());
    server_.Enqueue("/second", Answer::Ok("{\"second\":2}"));
    const auto event = PostAndWait("/second");
    EXPECT_EQ(event.code, 0);
    EXPECT_EQ(event.Utf8(), "{\"second\":2}");
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].peerPort, requests[0].peerPort);
    EXPECT_NE(requests[2].peerPort, requests[1].peerPort);
    EXPECT_EQ(CallbackRecorder::Instance().Count(), 2u);
}

}  // namespace
