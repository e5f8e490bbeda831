// Kept-alive connections seen from the server: requests reuse the connection
// the last one left open, and a connection the server has closed meanwhile
// never turns into a failed request.
#include <gtest/gtest.h>

#include <string>

#include "sga.h"
#include "support/post_and_wait.h"
#include "support/raw_http_server.h"
#include "support/test_env.h"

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
