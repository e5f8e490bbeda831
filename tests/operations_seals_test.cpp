// The seal-image request takes the application's custom event number once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "sga.h"
#include "support/session_fixture.h"
#include "support/wait.h"

using namespace std::chrono_literals;
using sgatest::CallbackRecorder;

namespace {

class SealUrl : public sgatest::SessionFixture {
protected:
    void SetUp() override { ASSERT_TRUE(Connect(sgatest::kHostPort)); }
};

TEST_F(SealUrl, CustomEventNumberIsUsedOnceThenTheOwnOne) {
    auto& recorder = CallbackRecorder::Instance();

    ASSERT_EQ(SGA_SetCallbackEventID(20001), 0);
    ASSERT_EQ(SGA_GetSealUrl(u"first", 0), 0);
    ASSERT_TRUE(recorder.WaitForCount(1, 20s));
    ASSERT_EQ(SGA_GetSealUrl(u"second", 0), 0);
    ASSERT_TRUE(recorder.WaitForCount(2, 20s));

    // Other operations leave the custom number for the seal image.
    ASSERT_EQ(SGA_SetCallbackEventID(20002), 0);
    ASSERT_EQ(SGA_GetSealList(0, 0, nullptr), 0);
    ASSERT_TRUE(recorder.WaitForCount(3, 20s));
    ASSERT_EQ(SGA_GetSealUrl(u"third", 0), 0);
    ASSERT_TRUE(recorder.WaitForCount(4, 20s));

    const auto events = recorder.Events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].event, 20001);
    EXPECT_EQ(events[1].event, 31);
    EXPECT_EQ(events[2].event, 7);
    EXPECT_EQ(events[3].event, 20002);
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_NE(requests[0].body.find("\"fileKey\":\"first\""), std::string::npos);
    EXPECT_NE(requests[1].body.find("\"fileKey\":\"second\""), std::string::npos);
    EXPECT_EQ(requests[2].path, "/openapi/rest/seal/findByCert");
    EXPECT_NE(requests[3].body.find("\"fileKey\":\"third\""), std::string::npos);
}

}  // namespace
