// The library against the platform simulator with faults on purpose and
// over HTTPS: what an application sees when the platform fails.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "sga.h"
#include "sim_server.h"
#include "sim_util.h"
#include "support/test_env.h"
#include "support/wait.h"

namespace {

using namespace std::chrono_literals;
using sgatest::CallbackEvent;
using sgatest::CallbackRecorder;
using sgatest::TestEnvironment;

constexpr const char* kInfoPath = "/openapi/rest/account/info";

using sgatest::Wide;

class SimFaults : public ::testing::Test {
 protected:
  // Starts the simulator, points the library at it and logs alice in.
  void StartSession(const sgasim::ServerOptions& options = sgasim::ServerOptions()) {
    std::string error;
    ASSERT_TRUE(sim_.Start(options, &error)) << error;
    int id = 0;
    ASSERT_EQ(SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0), 0);
    ASSERT_EQ(SGA_SetInitUrl(Wide(sim_.BaseUrl()).c_str(), 3), 0);
  }

  // One call and its callback.
  CallbackEvent CallAndWait(int (*call)()) {
    const std::size_t before = recorder().Count();
    EXPECT_EQ(call(), 0);
    EXPECT_TRUE(recorder().WaitForCount(before + 1, 20s));
    const auto events = recorder().Events();
    return events.size() > before ? events[before] : CallbackEvent();
  }

  void LogIn() {
    const CallbackEvent init = CallAndWait([] { return SGA_Init(u"demo-project", u"demo-secret"); });
    ASSERT_EQ(init.code, 0) << init.Utf8();
    const CallbackEvent login = CallAndWait([] { return SGA_Login(u"alice", u"secret", 0); });
    ASSERT_EQ(login.code, 0) << login.Utf8();
    ASSERT_EQ(SGA_IsLogin(), 1) << login.Utf8();
  }

  static CallbackRecorder& recorder() { return CallbackRecorder::Instance(); }

  static Json::Value Answer(const CallbackEvent& event) {
    Json::Value v;
    EXPECT_TRUE(sgasim::ParseJson(event.Utf8(), &v)) << event.Utf8();
    return v;
  }

  void SetFault(const std::string& path, const std::string& kinds) {
    sgasim::Fault fault;
    std::string error;
    ASSERT_TRUE(sgasim::ParseFault(kinds, &fault, &error)) << error;
    sim_.faults().Set(path, fault);
  }

  TestEnvironment env_;
  sgasim::Simulator sim_{sgasim::DefaultSeed()};
};

TEST_F(SimFaults, StatusAndErrCodeFaultsReachTheCallbackAsAnswers) {
  ASSERT_NO_FATAL_FAILURE(StartSession());
  ASSERT_NO_FATAL_FAILURE(LogIn());

  // A status other than 200 is tried once more; the second 503 is then
  // delivered as an answer with error code 0.
  SetFault(kInfoPath, "status:503");
  CallbackEvent event = CallAndWait([] { return SGA_GetSelfInfo(); });
  EXPECT_EQ(event.event, 5);
  EXPECT_EQ(event.code, 0);
  EXPECT_EQ(Answer(event)["errCode"].asInt(), 503) << event.Utf8();

  // Once: the retry meets the platform as it is.
  SetFault(kInfoPath, "status:503,once");
  event = CallAndWait([] { return SGA_GetSelfInfo(); });
  EXPECT_EQ(event.code, 0);
  EXPECT_EQ(Answer(event)["errCode"].asInt(), 0) << event.Utf8();
  EXPECT_EQ(Answer(event)["account"]["name"].asString(), "alice");

  // The platform's own refusal (here a wrong password, errCode 1006) is an
  // answer with error code 0 too: the application reads errCode.
  SetFault(kInfoPath, "errcode:1006,once");
  event = CallAndWait([] { return SGA_GetSelfInfo(); });
  EXPECT_EQ(event.code, 0);
  EXPECT_EQ(Answer(event)["errCode"].asInt(), 1006) << event.Utf8();
  event = CallAndWait([] { return SGA_Login(u"alice", u"wrong", 0); });
  EXPECT_EQ(event.code, 0);
  EXPECT_EQ(Answer(event)["errCode"].asInt(), 1006) << event.Utf8();
}

TEST_F(SimFaults, DroppedConnectionIsTheTransportsEmptyReply) {
  ASSERT_NO_FATAL_FAILURE(StartSession());
  ASSERT_NO_FATAL_FAILURE(LogIn());
  // Set through the control endpoint, as an application's test would.
  httplib::Client control("127.0.0.1", sim_.Port());
  auto set = control.Post("/sim/faults", "{\"path\":\"/openapi/rest/account/info\",\"fault\":\"drop\"}",
                          "application/json");
  ASSERT_TRUE(set);
  ASSERT_EQ(set->status, 200) << set->body;

  const auto start = std::chrono::steady_clock::now();
  const CallbackEvent event = CallAndWait([] { return SGA_GetSelfInfo(); });
  EXPECT_EQ(event.event, 5);
  EXPECT_EQ(event.code, 52);  // no answer at all, after the retry
  EXPECT_EQ(event.Utf8(), "网络连接失败:52\n");
  // The pause before the retry (shortened in the tests' environment).
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(sgatest::kTestRetryPauseMillis));
}

TEST_F(SimFaults, DelayAndDripSlowTheAnswerDown) {
  ASSERT_NO_FATAL_FAILURE(StartSession());
  ASSERT_NO_FATAL_FAILURE(LogIn());

  SetFault(kInfoPath, "delay:1200,once");
  auto start = std::chrono::steady_clock::now();
  CallbackEvent event = CallAndWait([] { return SGA_GetSelfInfo(); });
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1200ms);
  EXPECT_EQ(event.code, 0);
  EXPECT_EQ(Answer(event)["errCode"].asInt(), 0);

  // About 140 bytes at 100 bytes a second: over a second, and whole.
  SetFault(kInfoPath, "drip:100,once");
  start = std::chrono::steady_clock::now();
  event = CallAndWait([] { return SGA_GetSelfInfo(); });
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1000ms);
  EXPECT_EQ(event.code, 0);
  EXPECT_EQ(Answer(event)["account"]["name"].asString(), "alice") << event.Utf8();
}

TEST_F(SimFaults, HttpsSessionIsVerifiedAgainstTheCaBundle) {
  sgasim::ServerOptions options;
  options.selfSigned = true;
  ASSERT_NO_FATAL_FAILURE(StartSession(options));
  ASSERT_EQ(sim_.BaseUrl().rfind("https://127.0.0.1:", 0), 0u) << sim_.BaseUrl();

  // Trusted through SGA_CA_BUNDLE (read when the library makes its first
  // request): the whole session goes through, seal management (host and
  // port from discovery) included. Without it the certificate is refused
  // (the TLS tests show that).
  const std::string caFile = env_.WriteFile("sim-ca.pem", sim_.CertificatePem());
  ::setenv("SGA_CA_BUNDLE", caFile.c_str(), 1);
  ASSERT_NO_FATAL_FAILURE(LogIn());
  CallbackEvent event = CallAndWait([] { return SGA_GetSelfInfo(); });
  EXPECT_EQ(event.code, 0);
  EXPECT_EQ(Answer(event)["account"]["name"].asString(), "alice") << event.Utf8();
  event = CallAndWait([] { return SGA_SearchByname(u"Example"); });
  EXPECT_EQ(event.event, 26);
  EXPECT_EQ(event.code, 0) << event.Utf8();
  EXPECT_EQ(Answer(event)["organisations"][0]["code"].asString(), "ORG001") << event.Utf8();
  event = CallAndWait([] { return SGA_Logout(); });
  EXPECT_EQ(event.code, 0) << event.Utf8();
  ::unsetenv("SGA_CA_BUNDLE");
}

}  // namespace
