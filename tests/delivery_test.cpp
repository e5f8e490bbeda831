// Callback registration and the delivery of outcomes to the right callback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "api/net_mgr.h"
#include "sga.h"
#include "support/loopback_server.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "transport/http_transport.h"
#include "transport/request_task.h"

using namespace std::chrono_literals;
using sgatest::CallbackRecorder;

namespace {

// Never destroyed: delivery threads may still deliver while the process exits.
sgatest::CallbackRecorder& first = *new sgatest::CallbackRecorder();
sgatest::CallbackRecorder& second = *new sgatest::CallbackRecorder();
void SGA_CALL RecordFirst(int e, int c, const SGA_WCHAR* t) { first.Push(e, c, t); }
void SGA_CALL RecordSecond(int e, int c, const SGA_WCHAR* t) { second.Push(e, c, t); }

void Post(const std::string& url) { sga::HttpPost(&sga::Manager(), 5, url, "{}\n", sga::kContentJson); }

TEST(Delivery, IdsStartAt1000AndTheLatestRegistrationIsCurrent) {
    sgatest::TestEnvironment env;
    EXPECT_EQ(SGA_IsLogin(), 0);  // the first call constructs the manager
    int id = 0;
    EXPECT_EQ(SGA_SetCallback(&RecordFirst, &id, 0, 0), 0);
    EXPECT_EQ(id, 1000);
    int other = 0;
    EXPECT_EQ(SGA_SetCallback(&RecordSecond, &other, 0, 0), 0);
    EXPECT_EQ(other, 1001);
    EXPECT_EQ(sga::Manager().CurrentCallbackId(), 1001);
    EXPECT_EQ(SGA_SetCallback(&RecordFirst, nullptr, 0, 0), 0);  // registers nothing
    EXPECT_EQ(sga::Manager().CurrentCallbackId(), 1001);

    sgatest::LoopbackServer server;
    Post(server.Url("/a"));
    ASSERT_TRUE(second.WaitForCount(1, 10s));

    // Selecting 1000 again sends later outcomes to the first callback.
    int select = 1000;
    SGA_SetCallback(nullptr, &select, 0, 0);
    EXPECT_EQ(select, 1000);
    Post(server.Url("/b"));
    ASSERT_TRUE(first.WaitForCount(1, 10s));
    EXPECT_EQ(second.Count(), 1u);
}

TEST(Delivery, UnregisteredCallbackStaysCurrentAndOutcomesAreDropped) {
    sgatest::TestEnvironment env;
    sgatest::LoopbackServer server;
    Post(server.Url("/before-any-callback"));  // still performed, nothing delivered
    ASSERT_TRUE(server.WaitForRequests(1, 10s));
    int id = 0;
    SGA_SetCallback(&RecordFirst, &id, 0, 0);
    SGA_SetCallback(nullptr, &id, 1, 0);
    EXPECT_EQ(sga::Manager().CurrentCallbackId(), 1000);
    Post(server.Url("/after-unregister"));
    ASSERT_TRUE(server.WaitForRequests(2, 10s));
    int fresh = 0;
    SGA_SetCallback(&RecordSecond, &fresh, 0, 0);
    Post(server.Url("/after-new"));
    ASSERT_TRUE(second.WaitForCount(1, 10s));
    EXPECT_EQ(first.Count(), 0u);
    EXPECT_EQ(second.Events()[0].Utf8(), "{}");
}

std::atomic<int> reentered{0};
void SGA_CALL RegisterFromInside(int, int, const SGA_WCHAR*) {
    int id = 0;
    SGA_SetCallback(&RecordSecond, &id, 0, 0);
    reentered = id;
}

TEST(Delivery, CallbackMayRegisterCallbacksItself) {
    sgatest::TestEnvironment env;
    int id = 0;
    SGA_SetCallback(&RegisterFromInside, &id, 0, 0);
    sgatest::LoopbackServer server;
    Post(server.Url("/reenter"));
    ASSERT_TRUE(sgatest::WaitUntil([] { return reentered.load() != 0; }, 10s));
    EXPECT_EQ(reentered.load(), 1001);
}

TEST(Delivery, CustomEventNumberIsTakenOnceAndOnlyInRange) {
    sgatest::TestEnvironment env;
    sga::CNetMgr& manager = sga::Manager();
    for (int outside : {10000, 100000, -5, 0}) {
        SGA_SetCallbackEventID(outside);
        EXPECT_EQ(manager.TakeEventNumber(17), 17) << outside;
    }
    EXPECT_EQ(SGA_SetCallbackEventID(10001), 0);
    EXPECT_EQ(manager.TakeEventNumber(17), 10001);
    EXPECT_EQ(manager.TakeEventNumber(31), 31);
    SGA_SetCallbackEventID(99999);
    EXPECT_EQ(manager.TakeEventNumber(31), 99999);
}

TEST(Delivery, StopRequestTakesTheLowEightBits) {
    sgatest::TestEnvironment env;
    EXPECT_EQ(SGA_StopDown(256), 256);
    EXPECT_EQ(sga::Manager().StopRequest(), 0);
    EXPECT_EQ(SGA_StopDown(0x1FF), 0x1FF);
    EXPECT_EQ(sga::Manager().StopRequest(), 0xFF);
    EXPECT_EQ(SGA_StopDown(0), 0);
}

void SGA_CALL Progress(double, double, double, int) {}
void SGA_CALL OtherProgress(double, double, double, int) {}

TEST(Delivery, NullProgressCallbackLeavesTheRegisteredOne) {
    sgatest::TestEnvironment env;
    SGA_setDownCallBack(&Progress);
    SGA_setDownCallBack(nullptr);
    EXPECT_EQ(sga::Manager().ProgressCallback(), &Progress);
    SGA_setDownCallBack(&OtherProgress);
    EXPECT_EQ(sga::Manager().ProgressCallback(), &OtherProgress);
}

TEST(Delivery, FailureTextsAreTheLibrarysOwnChineseMessages) {
    sgatest::TestEnvironment env;
    setenv("SGA_ANSI_CODEPAGE", "CP1252", 1);  // messages still arrive as the right Chinese text
    int id = 0;
    SGA_SetCallback(&RecordFirst, &id, 0, 0);
    sga::HttpPost(&sga::Manager(), 5, "nosuchscheme://x/", "{}\n", sga::kContentJson);
    ASSERT_TRUE(first.WaitForCount(1, 10s));
    EXPECT_EQ(first.Events()[0].code, 1);
    EXPECT_EQ(first.Events()[0].Utf8(), "不支持的协议,由URL的头部指定\n");
}

}  // namespace
