// Tests that talk to the library through its exports, with the loopback
// server standing in for every server it knows:
//
//   class AccountTest : public sgatest::SessionFixture {
//       void SetUp() override {
//           ASSERT_TRUE(Connect(sgatest::kHostPort | sgatest::kInitUrl, sgatest::kLoginPath));
//           ASSERT_NO_FATAL_FAILURE(InitProject(u"proj", u"sec"));
//       }
//   };
//   const auto request = CallAndWait("/openapi/rest/account/info", Answer::Ok("{}"),
//                                    [] { return SGA_GetSelfInfo(); });
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>

#include "api/session_state.h"
#include "sga.h"
#include "support/loopback_server.h"
#include "support/test_env.h"
#include "support/wait.h"

namespace sgatest {

// The library's default login path, which the session tests also set as
// the login URL so that their logins reach the loopback server.
constexpr const char* kLoginPath = "/ksoauth2/authorize!login";

// Server addresses of the library (SGA_SetInitUrl types) that can name the
// test's server; combine them with |.
enum Route : unsigned {
    kInitUrl = 1u << 0,         // type 3: the URL SGA_Init asks, the server's "http://127.0.0.1:<port>"
    kHostPort = 1u << 1,        // type 4: Host and Port of the operations, "127.0.0.1:<port>"
    kSealManagement = 1u << 2,  // type 6: host and port of the seal-management server
};

// Gives the library the addresses of server named by routes, and loginPath
// as its login URL (type 5) when not empty. True when every SGA_SetInitUrl
// returned 0.
bool PointAt(const ScriptedServer& server, unsigned routes, const std::string& loginPath = "");

// Every hourly log file of the library's temporary folder, concatenated.
std::string ReadLogs(const TestEnvironment& env);

// A private environment and a loopback server per test, built before the
// first SGA_ call, and the steps most tests of requests share.
class SessionFixture : public ::testing::Test {
protected:
    // Sets callback as the result callback and points the library at server_
    // (see PointAt). True when every call returned 0.
    bool Connect(unsigned routes, const std::string& loginPath = "",
                 ResultCallback callback = &CallbackRecorder::Record);

    // SGA_Init against server_ (which needs kInitUrl), so that the project
    // and the device identity are known; its request and its callback are
    // then forgotten, and the equipment id is kept in equipId_.
    void InitProject(const char16_t* id, const char16_t* secret);

    // One call whose request is answered with answer; waits for its callback
    // and returns the last request the server received.
    template <class Call>
    RecordedRequest CallAndWait(const std::string& path, Answer answer, Call call) {
        const std::size_t events = recorder().Count();
        server_.Enqueue(path, std::move(answer));
        EXPECT_EQ(call(), 0);
        EXPECT_TRUE(recorder().WaitForCount(events + 1, std::chrono::seconds(10)));
        const auto all = server_.Requests();
        return all.empty() ? RecordedRequest() : all.back();
    }

    static CallbackRecorder& recorder() { return CallbackRecorder::Instance(); }
    static sga::SessionSnapshot Session();

    TestEnvironment env_;
    LoopbackServer server_;
    std::string equipId_;
};

}  // namespace sgatest
