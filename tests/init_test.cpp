// SGA_Init: the device identity, the discovery request and what its answer
// changes before the application hears of it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "api/net_mgr.h"
#include "config/settings.h"
#include "platform/platform.h"
#include "sga.h"
#include "support/digest.h"
#include "support/loopback_server.h"
#include "support/test_env.h"
#include "support/wait.h"

using namespace std::chrono_literals;
using sga::Endpoint;
using sgatest::Answer;
using sgatest::CallbackRecorder;

namespace {

std::string HostSeenInCallback;
void SGA_CALL RecordWithHost(int e, int c, const SGA_WCHAR* t) {
    HostSeenInCallback = sga::Manager().settings().Get(Endpoint::Host);
    CallbackRecorder::Instance().Push(e, c, t);
}

class InitTest : public ::testing::Test {
protected:
    void SetUp() override {
        int id = 0;
        SGA_SetCallback(&RecordWithHost, &id, 0, 0);
        const std::string initUrl = "http://127.0.0.1:" + std::to_string(server_.Port());
        SGA_SetInitUrl(std::u16string(initUrl.begin(), initUrl.end()).c_str(), 3);
    }
    sgatest::RecordedRequest InitAndWait(const char16_t* id, const char16_t* secret) {
        EXPECT_EQ(SGA_Init(id, secret), 0);
        EXPECT_TRUE(CallbackRecorder::Instance().WaitForCount(1, 10s));
        EXPECT_EQ(server_.RequestCount(), 1u);
        return server_.Requests().at(0);
    }
    sgatest::TestEnvironment env_;
    sgatest::LoopbackServer server_;
};

TEST_F(InitTest, DiscoveryRequestIsAFormPostWithTheDeviceIdentity) {
    const auto request = InitAndWait(u"proj", u"s&c+r=t%");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/ksmonitor/rest/app!getAPIInfo");
    EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
    const std::string& body = request.body;
    const std::string mac = request.FormValue("mac");
    EXPECT_EQ(body.rfind("project_id=proj&project_secret=", 0), 0u) << body;
    EXPECT_NE(body.find("&mac=" + mac + "&equipId=" + sga::Md5Hex(mac) + "&os=&version=&wifilist=&channel=1"),
              std::string::npos)
        << body;
    // A standard form decoder reads back exactly what the application gave.
    EXPECT_EQ(request.FormValue("project_secret"), "s&c+r=t%");
    EXPECT_EQ(request.FormValue("project_id"), "proj");
    const auto identity = sga::Manager().project().Get();
    EXPECT_EQ(identity.macText, mac);
    EXPECT_EQ(identity.equipId, sga::Md5Hex(mac));
    EXPECT_EQ(identity.projectSecret, "s&c+r=t%");
}

TEST_F(InitTest, AnswerFillsEntriesAndTheIniFileBeforeTheCallback) {
    server_.Enqueue(Answer::Ok(
        "{\"host\":\"10.0.0.5\",\"port\":\"8080\",\"signUrl\":\"/s\",\"sendCodeMobileUrl\":\"/m\","
        "\"getSealDownUrl\":\"/g\",\"saveFileUrl\":\"\",\"deleteSealUrl\":\"/del\",\"unknownKey\":\"x\"}"));
    InitAndWait(u"p", u"s");
    EXPECT_EQ(HostSeenInCallback, "10.0.0.5");
    const auto events = CallbackRecorder::Instance().Events();
    EXPECT_EQ(events[0].event, 1);
    EXPECT_EQ(events[0].code, 0);

    const auto& settings = sga::Manager().settings();
    EXPECT_EQ(settings.Get(Endpoint::Port), "8080");
    EXPECT_EQ(settings.Get(Endpoint::SignUrl), "/s");
    EXPECT_EQ(settings.Get(Endpoint::SendCodeMobileUrl), "/m");
    EXPECT_EQ(settings.Get(Endpoint::SendCodeMobileUrlSecond), "/m");
    EXPECT_EQ(settings.Get(Endpoint::GetSealDownUrl), "/g");
    EXPECT_EQ(settings.Get(Endpoint::DownloadUrl), "");
    EXPECT_EQ(settings.Get(Endpoint::DeleteAccountSealUrl), "/del");
    EXPECT_EQ(settings.Get(Endpoint::SaveFileUrl), "");  // empty never overwrites

    const std::string ini = sgatest::TestEnvironment::ReadFile(env_.IniPath());
    for (const char* line : {"Host=10.0.0.5", "Port=8080", "signUrl=/s", "getSealDownUrl=/g", "DeleteAccountSealUrl=/del"})
        EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
    EXPECT_NE(ini.find("[OpenApiURL]"), std::string::npos);
    EXPECT_EQ(ini.find("SaveFileUrl"), std::string::npos);
    EXPECT_EQ(ini.find("downloadUrl"), std::string::npos);

    // What the next process reads.
    sga::Settings later;
    later.Load();
    EXPECT_EQ(later.Get(Endpoint::Host), "10.0.0.5");
    EXPECT_EQ(later.Get(Endpoint::SignUrl), "/s");
    EXPECT_EQ(later.Get(Endpoint::SendCodeMobileUrl), "/m");
    EXPECT_EQ(later.Get(Endpoint::SendCodeMobileUrlSecond), "/m");
}

TEST_F(InitTest, AnswersOfOtherShapesChangeNothingWrong) {
    sga::Manager().settings().Set(Endpoint::Host, "kept");
    // A number is its text; arrays, objects and null change nothing.
    server_.Enqueue(Answer::Ok("{\"port\":8080,\"host\":[\"x\"],\"loginUrl\":{\"a\":1},\"logoutUrl\":null}"));
    InitAndWait(u"p", u"s");
    const auto& settings = sga::Manager().settings();
    EXPECT_EQ(settings.Get(Endpoint::Host), "kept");
    EXPECT_EQ(settings.Get(Endpoint::Port), "8080");
    EXPECT_EQ(settings.Get(Endpoint::LoginUrl), "");

    CallbackRecorder::Instance().Clear();
    server_.Clear();
    server_.Enqueue(Answer::Ok("[{\"host\":\"array-top\"}]"));
    InitAndWait(u"p", u"s");
    EXPECT_EQ(settings.Get(Endpoint::Host), "kept");
    EXPECT_EQ(CallbackRecorder::Instance().Events()[0].Utf8(), "{\"host\":\"array-top\"}");
}

TEST(InitUrl, DiscoveryUrlFollowsInitUrl) {
    sgatest::TestEnvironment env;
    sgatest::LoopbackServer server;
    int id = 0;
    SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    const std::string custom = server.Url("/monitor/app!getAPIInfo?x=1");
    SGA_SetInitUrl(std::u16string(custom.begin(), custom.end()).c_str(), 3);
    SGA_Init(u"p", u"s");
    ASSERT_TRUE(server.WaitForRequests(1, 10s));
    EXPECT_EQ(server.Requests()[0].target, "/monitor/app!getAPIInfo?x=1");
}

TEST(InitUrl, ServerFlagReturnsAtOnceAndStillRecordsTheIdentity) {
    sgatest::TestEnvironment env;
    env.WriteIni("[OpenApiURL]\nServerFlag=1\nInitUrl=http://127.0.0.1:1\n");
    EXPECT_EQ(SGA_Init(u"proj", u"sec"), 1);
    const auto identity = sga::Manager().project().Get();
    EXPECT_EQ(identity.projectId, "proj");
    EXPECT_EQ(identity.equipId, sga::Md5Hex(identity.macText));
    EXPECT_EQ(identity.equipId.size(), 32u);
}

TEST(DeviceIdentity, NoDhcpAdapterGivesTheDigestOfTheEmptyText) {
    sgatest::TestEnvironment env;
    setenv("SGA_DHCP_LEASE_DIRS", (env.Root() + "no-leases").c_str(), 1);
    SGA_SetInitUrl(u"http://127.0.0.1:1", 3);
    EXPECT_EQ(SGA_Init(u"p", u"s"), 0);
    const auto identity = sga::Manager().project().Get();
    EXPECT_EQ(identity.macText, "");
    EXPECT_EQ(identity.equipId, "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
