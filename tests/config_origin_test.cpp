// Endpoints a discovery wrote into the INI file serve only the server that
// gave them: once SGA_SetInitUrl names another, a request never goes to
// yesterday's server with today's credentials. Entries a person wrote keep
// working. Each case starts from an INI file an earlier process left.
#include <gtest/gtest.h>

#include <string>

#include "sga.h"
#include "support/digest.h"
#include "support/loopback_server.h"
#include "support/test_env.h"
#include "support/wait.h"

using namespace std::chrono_literals;
using sgatest::Answer;
using sgatest::CallbackRecorder;

namespace {

constexpr const char* kDiscoveryPath = "/ksmonitor/rest/app!getAPIInfo";

class OriginTest : public ::testing::Test {
protected:
    static std::string BaseUrl(const sgatest::ScriptedServer& server) {
        return "http://127.0.0.1:" + std::to_string(server.Port());
    }
    // The INI an earlier process left after discovering server "from": its
    // Host and Port, and (unless handWritten) their records.
    void WriteIniDiscoveredFrom(const std::string& from, bool handWritten = false,
                                const std::string& recordedPort = std::string()) {
        const std::string host = "127.0.0.1";
        const std::string port = std::to_string(old_.Port());
        std::string ini = "[OpenApiURL]\nHost=" + host + "\nPort=" + port + "\n";
        if (!handWritten) {
            const std::string source = from + kDiscoveryPath;
            ini += "[OpenApiURLDiscovered]\nHost=" + sga::Md5Hex(host) + " " + source + "\nPort=" +
                   sga::Md5Hex(recordedPort.empty() ? port : recordedPort) + " " + source + "\n";
        }
        env_.WriteIni(ini);
    }
    // SGA_GetSelfInfo and its outcome.
    sgatest::CallbackEvent SelfInfo() {
        int id = 0;
        SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
        const std::size_t before = CallbackRecorder::Instance().Count();
        EXPECT_EQ(SGA_GetSelfInfo(), 0);
        if (!CallbackRecorder::Instance().WaitForCount(before + 1, 20s)) return {};
        return CallbackRecorder::Instance().Events()[before];
    }
    void NameInitUrl(const std::string& url) { ASSERT_EQ(SGA_SetInitUrl(sgatest::Wide(url).c_str(), 3), 0); }

    sgatest::TestEnvironment env_;
    sgatest::LoopbackServer old_;  // the server an earlier process discovered
};

TEST_F(OriginTest, EntriesDiscoveredFromAnotherServerAreNotUsed) {
    WriteIniDiscoveredFrom(BaseUrl(old_));
    NameInitUrl("http://127.0.0.1:" + std::to_string(sgatest::RefusedPort()));
    const auto event = SelfInfo();
    EXPECT_NE(event.code, 0);
    EXPECT_EQ(old_.RequestCount(), 0u);
}

TEST_F(OriginTest, EntriesDiscoveredFromTheNamedServerServe) {
    WriteIniDiscoveredFrom(BaseUrl(old_));
    NameInitUrl(BaseUrl(old_));
    EXPECT_EQ(SelfInfo().code, 0);
    EXPECT_EQ(old_.RequestCount(), 1u);
}

// Without a record an entry is the file's own.
TEST_F(OriginTest, EntriesAPersonWroteServeWhateverServerIsNamed) {
    WriteIniDiscoveredFrom(BaseUrl(old_), true);
    NameInitUrl("http://127.0.0.1:" + std::to_string(sgatest::RefusedPort()));
    EXPECT_EQ(SelfInfo().code, 0);
    EXPECT_EQ(old_.RequestCount(), 1u);
}

TEST_F(OriginTest, AnEntryChangedSinceItsDiscoveryIsTheFilesOwn) {
    WriteIniDiscoveredFrom(BaseUrl(old_), false, "1");
    NameInitUrl("http://127.0.0.1:" + std::to_string(sgatest::RefusedPort()));
    // The port's record no longer matches its value; the host's does, so the
    // host counts as absent and no request reaches the old server.
    EXPECT_NE(SelfInfo().code, 0);
    EXPECT_EQ(old_.RequestCount(), 0u);
}

// A discovery of the named server fills the entries again, with records
// the next process reads.
TEST_F(OriginTest, ADiscoveryOfTheNamedServerFillsThemAndRecordsWhereFrom) {
    sgatest::LoopbackServer current;
    WriteIniDiscoveredFrom(BaseUrl(old_));
    NameInitUrl(BaseUrl(current));
    const std::string port = std::to_string(current.Port());
    current.Enqueue(kDiscoveryPath, Answer::Ok("{\"host\":\"127.0.0.1\",\"port\":\"" + port + "\"}"));
    int id = 0;
    SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    ASSERT_EQ(SGA_Init(u"p", u"s"), 0);
    ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(1, 10s));
    ASSERT_EQ(CallbackRecorder::Instance().Events()[0].code, 0) << CallbackRecorder::Instance().Events()[0].Utf8();
    EXPECT_EQ(SelfInfo().code, 0);
    EXPECT_EQ(old_.RequestCount(), 0u);
    EXPECT_EQ(current.RequestCount(), 2u);
    const std::string ini = sgatest::TestEnvironment::ReadFile(env_.IniPath());
    const std::string source = BaseUrl(current) + kDiscoveryPath;
    EXPECT_NE(ini.find("Port=" + port), std::string::npos) << ini;
    EXPECT_NE(ini.find("Port=" + sga::Md5Hex(port) + " " + source), std::string::npos) << ini;
}

}  // namespace
